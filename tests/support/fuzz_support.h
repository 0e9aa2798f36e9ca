#pragma once

// Shared set-up of the libFuzzer targets.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "common/program_folder.h"

namespace tobrel::test {

// A temporary folder of this fuzzing process, removed at exit. It is the
// program folder, and its two log files lead to /dev/null: every input may
// write a log line, and millions of runs must not fill the disk.
inline const std::string& FuzzFolder() {
    // Never destroyed: the exit handler below still needs it.
    static const std::string* folder = new std::string([] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tobrel-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        for (const char* log : {"TobrelError.log", "TobrelInfo.log"})
            std::filesystem::create_symlink("/dev/null", pattern + "/" + log);
        SetExeDir(pattern);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(FuzzFolder(), ec);
        });
        return pattern;
    }());
    return *folder;
}

// A failed check of a fuzz target: a crash that libFuzzer reports with the input.
[[noreturn]] inline void FuzzCheckFailed(const char* what = "a failure was reported") {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    __builtin_trap();
}

#define TOBREL_FUZZ_STRING(x) #x
#define TOBREL_FUZZ_LINE(x) TOBREL_FUZZ_STRING(x)
#define TOBREL_FUZZ_CHECK(condition)                                                               \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::tobrel::test::FuzzCheckFailed(__FILE__                                               \
                                            ":" TOBREL_FUZZ_LINE(__LINE__) ": " #condition);       \
    } while (false)

} // namespace tobrel::test
