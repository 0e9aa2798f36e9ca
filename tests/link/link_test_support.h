#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "common/program_folder.h"
#include "link/mmf_layout.h"
#include "temp_folder.h"

namespace tobrel::test {

// A block path no other test uses: a fresh name in a temporary folder of
// this test process, never the runtime folder of a live program.
inline std::string UniqueBlockName() {
    static TTempFolder folder;
    static std::atomic<int> next{0};
    return folder.File("block-" + std::to_string(next++));
}

// Direct access to a block's bytes, as another process would have it: for
// checking the layout and for playing a writer that breaks the rules.
class TRawBlock {
  public:
    explicit TRawBlock(const std::string& name, bool create = false, int size = MMFBlockSize)
        : FName(name) {
        FFd = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
        if (FFd >= 0 && create)
            (void)::ftruncate(FFd, size);
    }
    ~TRawBlock() {
        if (FFd >= 0)
            ::close(FFd);
    }
    bool Ok() const { return FFd >= 0; }
    void Unlink() { ::unlink(FName.c_str()); }

    std::vector<unsigned char> Read(int offset, int length) const {
        std::vector<unsigned char> bytes(length);
        const ssize_t got = ::pread(FFd, bytes.data(), bytes.size(), offset);
        bytes.resize(got < 0 ? 0 : got);
        return bytes;
    }
    void Write(int offset, const void* data, std::size_t length) {
        (void)::pwrite(FFd, data, length, offset);
    }
    TMMF_FAT Fat() const { return DecodeFat(Read(0, MMFHeaderSize).data()); }
    void SetFat(const TMMF_FAT& fat) {
        unsigned char bytes[MMFHeaderSize];
        EncodeFat(fat, bytes);
        Write(0, bytes, sizeof bytes);
    }
    void WriteUtf16(int offset, const std::u16string& text) {
        std::vector<unsigned char> bytes;
        for (char16_t unit : text) {
            bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
            bytes.push_back(static_cast<unsigned char>(unit >> 8));
        }
        Write(offset, bytes.data(), bytes.size());
    }
    int Fd() const { return FFd; }

  private:
    std::string FName;
    int FFd = -1;
};

// A fresh temporary folder that is the runtime folder (XDG_RUNTIME_DIR) for
// as long as the object lives.
class TRuntimeFolder : public TTempFolder {
  public:
    TRuntimeFolder() {
        if (const char* saved = std::getenv("XDG_RUNTIME_DIR"))
            FSaved = saved, FHadValue = true;
        ::setenv("XDG_RUNTIME_DIR", Path().c_str(), 1);
    }
    ~TRuntimeFolder() {
        if (FHadValue)
            ::setenv("XDG_RUNTIME_DIR", FSaved.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

  private:
    std::string FSaved;
    bool FHadValue = false;
};

// The program folder (and with it the log files) in a fresh folder.
class TLogFolder : public TProgramFolder {
  public:
    const TTempFolder& Folder() const { return *this; }

    static int Lines(const std::string& log, const std::string& part) {
        int count = 0;
        for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1))
            ++count;
        return count;
    }
};

} // namespace tobrel::test
