#pragma once

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "common/program_folder.h"
#include "link/mmf_layout.h"
#include "temp_folder.h"

namespace tobrel::test {

// A block name no other test run uses.
inline std::string UniqueBlockName() {
    static std::atomic<int> next{0};
    return "/tobrel-link-test-" + std::to_string(::getpid()) + "-" + std::to_string(next++);
}

// Direct access to a block's bytes, as another process would have it: for
// checking the layout and for playing a writer that breaks the rules.
class TRawBlock {
  public:
    explicit TRawBlock(const std::string& name, bool create = false, int size = MMFBlockSize)
        : FName(name) {
        FFd = ::shm_open(name.c_str(), O_RDWR | (create ? O_CREAT : 0), 0600);
        if (FFd >= 0 && create)
            (void)::ftruncate(FFd, size);
    }
    ~TRawBlock() {
        if (FFd >= 0)
            ::close(FFd);
    }
    bool Ok() const { return FFd >= 0; }
    void Unlink() { ::shm_unlink(FName.c_str()); }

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
