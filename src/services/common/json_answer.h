#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tobrel {

// The answer body as a JSON object; nothing for anything else (not JSON,
// an array, a number).
std::optional<nlohmann::json> ParseObject(const std::string& body);

// The string member name of object, when it is a string of printable ASCII
// (no space) of 1 to 512 bytes: the form of every id, token and name part the
// destinations hand back and this program sends on.
std::optional<std::string> IdMember(const nlohmann::json& object, const char* name);

// The string member name of object when it is one, whatever it holds.
std::optional<std::string> TextMember(const nlohmann::json& object, const char* name);

// The object member name of object, or nullptr.
const nlohmann::json* ObjectMember(const nlohmann::json& object, const char* name);

// A JSON value as request body text; text that is not valid UTF-8 is sent
// with U+FFFD in place of the broken bytes rather than failing.
std::string JsonBody(const nlohmann::json& value);

} // namespace tobrel
