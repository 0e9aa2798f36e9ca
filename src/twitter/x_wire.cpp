#include "twitter/x_wire.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tobrel::xwire {

std::string SigningHost(const std::string& host) {
    if (host.size() > 4 && host.ends_with(":443"))
        return host.substr(0, host.size() - 4);
    return host;
}

std::string ReadWholeFile(const std::string& fileName) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec))
        throw std::runtime_error("Cannot open file \"" + fileName + "\"");
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot open file \"" + fileName + "\"");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("Cannot read file \"" + fileName + "\"");
    return bytes;
}

std::string LocalTimeText(long long unixSeconds) {
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr)
        return std::to_string(unixSeconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return text;
}

} // namespace tobrel::xwire
