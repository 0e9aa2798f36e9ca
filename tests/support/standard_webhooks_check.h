#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tobrel::test {

// One delivery as a receiver would hand it to a Standard Webhooks verifier.
struct TSignedDelivery {
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    // How many seconds after now the verifier looks at it (a replay later on).
    std::int64_t Later = 0;
};

// Whether node can be started here.
bool NodeAvailable();

// Verifies each delivery with the standardwebhooks npm package under node
// (scripts/check_standard_webhooks.js, the package as the build installed
// it), keyed with secret as a receiver gives it to that library: "ok" for
// one it takes, otherwise the library's reason. When the verifier cannot
// run, one line that says why (so the count differs).
std::vector<std::string> StandardWebhooksVerdicts(const std::string& secret,
                                                  const std::vector<TSignedDelivery>& deliveries);

} // namespace tobrel::test
