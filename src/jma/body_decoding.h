#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/base64.h"

namespace tobrel {

// A gzip stream inflated; nothing when it is broken, truncated, followed by
// other bytes, or would grow past maxSize.
constexpr std::size_t MaxInflatedSize = 4 * 1024 * 1024;
std::optional<std::string> InflateGzip(std::string_view bytes,
                                       std::size_t maxSize = MaxInflatedSize);

// The SHA-384 of bytes in lowercase hex (96 characters): how DM-D.S.S names
// a telegram (a data message's and a telegram list item's "id", taken over
// the body as sent, after its encoding is undone and before it is inflated).
std::string DataId(std::string_view bytes);

} // namespace tobrel
