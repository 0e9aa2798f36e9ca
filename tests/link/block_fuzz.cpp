// libFuzzer target: arbitrary bytes as the whole shared block (header and
// strings), read the way the program reads it when a data message arrives.
// An input shorter than the block is padded with zero bytes, a longer one is
// cut. The reader must stay inside the block whatever the header says.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "link/mmfile_string_list.h"
#include "link/sibling_link.h"

using namespace tobrel;

namespace {

int GBlockFd = -1;
std::unique_ptr<TMMFileStringList> GReader;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string path = test::FuzzFolder() + "/block";
    GBlockFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (GBlockFd < 0 || ::ftruncate(GBlockFd, MMFBlockSize) != 0)
        std::abort();
    // Opened once, like the program's reader; each input is written under it.
    GReader = std::make_unique<TMMFileStringList>(false, false, path);
    if (!GReader->HasBlock())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> image(MMFBlockSize, 0);
    std::copy(data, data + std::min<std::size_t>(size, image.size()), image.begin());
    if (::pwrite(GBlockFd, image.data(), image.size(), 0) != static_cast<ssize_t>(image.size()))
        std::abort();

    const int count = GReader->Count();
    TOBREL_FUZZ_CHECK(count >= 0 && count <= MMFMaxStrings);
    // A UTF-16 code unit becomes at most 3 bytes of UTF-8.
    constexpr std::size_t mostBytes = (MMFBlockSize - MMFHeaderSize) / 2 * 3;
    for (int i = -1; i <= MMFSlotCount; ++i)
        TOBREL_FUZZ_CHECK(GReader->GetString(i).size() <= mostBytes);

    // What a data message does with the block: every unread string into the queue.
    TIntakeQueue queue;
    TSiblingLinkTarget target;
    target.Queue = &queue;
    TSiblingLink link(GReader.get(), target);
    link.HandleMessage({WM_LINK_DATA, 0, 0});
    TOBREL_FUZZ_CHECK(link.MMF_Count() <= MMFMaxStrings);
    TOBREL_FUZZ_CHECK(queue.Count() <= static_cast<std::size_t>(MMFMaxStrings));
    return 0;
}
