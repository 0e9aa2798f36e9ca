#include "common/log_files.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "common/date_time.h"
#include "common/program_folder.h"

namespace tobrel {

namespace {

bool WriteLog(const std::string& fileName, const std::string& label, const std::string& text) {
    const std::string line = MakeLogLine(FormatDateTime(SystemNow()), label, text);
    try {
        AppendLineToFile(InLogFolder(fileName), line);
        return true;
    } catch (const std::exception& e) {
        // The log is the last resort; a failure here must not turn a handled
        // error into a crash of the caller's own error handling.
        std::cerr << fileName << ": " << e.what() << ": " << line << '\n';
        return false;
    }
}

} // namespace

void AppendLineToFile(const std::string& fileName, const std::string& line) {
    std::FILE* f = std::fopen(fileName.c_str(), "ab");
    if (f == nullptr)
        f = std::fopen(fileName.c_str(), "wb");
    if (f == nullptr)
        throw std::system_error(errno, std::generic_category(), "cannot open " + fileName);
    const std::string bytes = line + "\r\n";
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int err = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed)
        throw std::system_error(written ? errno : err, std::generic_category(),
                                "cannot write " + fileName);
}

std::string MakeLogLine(const std::string& timeStamp, const std::string& label,
                        const std::string& text) {
    return timeStamp + "-" + label + ":" + text;
}

bool WriteErrorLog(const std::string& label, const std::string& text) {
    return WriteLog("TobrelError.log", label, text);
}

bool WriteInfoLog(const std::string& label, const std::string& text) {
    return WriteLog("TobrelInfo.log", label, text);
}

} // namespace tobrel
