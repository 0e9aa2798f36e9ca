// libFuzzer target: arbitrary bytes as the server box or a Host in
// Tobrel.ini. A taken name is a host with an optional port (or empty) and is
// taken again unchanged; a refused one says why.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "settings/server_name.h"

using namespace tobrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string typed(reinterpret_cast<const char*>(data), size);
    const TServerName server = ReadServerName(typed);
    if (!server.Ok) {
        TOBREL_FUZZ_CHECK(!server.Reason.empty());
        return 0;
    }
    TOBREL_FUZZ_CHECK(server.Host.empty() || IsHostWithPort(server.Host));
    const TServerName again = ReadServerName(server.Host);
    TOBREL_FUZZ_CHECK(again.Ok && again.Host == server.Host);
    return 0;
}
