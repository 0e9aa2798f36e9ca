/*
 * Reads members of JSON answers without throwing and writes request bodies. Parsing yields nothing
 * instead of an exception, each member reader checks the container and the member's type first,
 * and dumping replaces broken UTF-8 rather than failing.
 */
#include "services/common/json_answer.h"

#include <algorithm>

namespace tobrel {

namespace {

constexpr std::size_t MaxIdLength = 512;

} // namespace

std::optional<nlohmann::json> ParseObject(const std::string& body) {
    // The third argument false turns a parse error into a discarded value instead of an exception.
    nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

std::optional<std::string> TextMember(const nlohmann::json& object, const char* name) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::string> IdMember(const nlohmann::json& object, const char* name) {
    auto text = TextMember(object, name);
    // Both bounds together admit 0x21 to 0x7e; whether char is signed or not, a byte at or above
    // 0x80 fails one of the two tests.
    if (!text || text->empty() || text->size() > MaxIdLength ||
        !std::all_of(text->begin(), text->end(), [](char c) { return c > 0x20 && c < 0x7f; }))
        return std::nullopt;
    return text;
}

const nlohmann::json* ObjectMember(const nlohmann::json& object, const char* name) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(name);
    if (found == object.end() || !found->is_object())
        return nullptr;
    return &*found;
}

std::string JsonBody(const nlohmann::json& value) {
    // -1 gives compact output with no indentation, ensure_ascii false keeps non-ASCII text as
    // UTF-8, and replace puts U+FFFD where invalid UTF-8 would otherwise throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace tobrel
