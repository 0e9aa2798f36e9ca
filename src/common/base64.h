#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tobrel {

// Base64 (RFC 4648, "=" padding, no line breaks).
std::string EncodeBase64(std::string_view bytes);
// The bytes of such a text; nothing for any other text (another alphabet,
// white space, a missing or misplaced "="). An empty text is no bytes.
std::optional<std::string> DecodeBase64(std::string_view text);

} // namespace tobrel
