#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "test_service.h"

namespace tobrel::test {

// The boundary parameter of a multipart Content-Type; empty if there is none.
std::string MultipartBoundary(std::string_view contentType);

// Splits a multipart/form-data body into its parts; false when the framing
// is broken (parts read so far are kept).
bool ReadMultipart(std::string_view body, const std::string& boundary,
                   std::vector<TReceivedPart>& parts);

} // namespace tobrel::test
