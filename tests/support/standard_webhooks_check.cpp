#include "standard_webhooks_check.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include "common/base64.h"
#include "json_schema_check.h"
#include "temp_folder.h"

namespace tobrel::test {

namespace {

// What command printed on its standard output and error, and whether it
// ended with status 0.
bool Run(const std::string& command, std::string& output) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return false;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    const int status = ::pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool NodeAvailable() {
    std::string output;
    return Run("node --version", output);
}

std::vector<std::string> StandardWebhooksVerdicts(const std::string& secret,
                                                  const std::vector<TSignedDelivery>& deliveries) {
    nlohmann::json input = {{"secret", secret}, {"cases", nlohmann::json::array()}};
    for (const TSignedDelivery& delivery : deliveries) {
        nlohmann::json headers = nlohmann::json::object();
        for (const auto& [name, value] : delivery.Headers)
            headers[name] = value;
        input["cases"].push_back({{"headers", headers},
                                  {"body_base64", EncodeBase64(delivery.Body)},
                                  {"clock_offset", delivery.Later}});
    }
    TTempFolder folder;
    const std::string cases = folder.File("cases.json");
    std::ofstream(cases, std::ios::binary) << input.dump();
    std::string output;
    const std::string modules = TOBREL_NODE_MODULES;
    const std::string script = SourceFile("scripts/check_standard_webhooks.js");
    if (!Run("node '" + script + "' '" + modules + "' '" + cases + "'", output))
        return {"the verifier failed (is the standardwebhooks package installed in " + modules +
                "? the build installs it with scripts/deps.sh): " + output};
    const nlohmann::json verdicts = nlohmann::json::parse(output, nullptr, false);
    if (!verdicts.is_array())
        return {"the verifier printed no verdicts: " + output};
    std::vector<std::string> result;
    for (const nlohmann::json& verdict : verdicts)
        result.push_back(verdict.is_string() ? verdict.get<std::string>() : verdict.dump());
    return result;
}

} // namespace tobrel::test
