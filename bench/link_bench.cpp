// The sibling link: reading the shared block and the message socket.

#include <benchmark/benchmark.h>

#include <string>

#include <cstdlib>
#include <unistd.h>

#include "link/link_socket.h"
#include "link/mmfile_string_list.h"
#include "link/sibling_link.h"

namespace {

using namespace tobrel;

const std::string Record =
    "0,01,20240501120000,20240501115955,ND20240501115955,1,石川県能登地方,37.5,137.2,10,"
    "5.9,5弱,1,0,0,12,0,1,2,石川県能登 新潟県上越,3";

// A temporary folder, removed (empty by then) when the object goes.
struct TBenchFolder {
    std::string Path;
    TBenchFolder() {
        std::string pattern = "/tmp/tobrel-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            Path = pattern;
    }
    ~TBenchFolder() {
        if (!Path.empty())
            ::rmdir(Path.c_str());
    }
    std::string File(const char* name) const { return Path.empty() ? "" : Path + "/" + name; }
};

// A full block in a folder of its own, never a live program's.
struct TFullBlock {
    TBenchFolder Folder;
    TMMFileStringList Writer{true, false, Folder.File("block")};
    TMMFileStringList Reader{false, false, Writer.BlockName()};
    TFullBlock() {
        for (int i = 0; i < MMFMaxStrings; ++i)
            Writer.Add(Record);
    }
};

void BM_GetString(benchmark::State& state) {
    TFullBlock block;
    for (auto _ : state)
        benchmark::DoNotOptimize(block.Reader.GetString(17));
}
BENCHMARK(BM_GetString);

// One data message's worth of reading: a full list of 31 strings into the queue.
void BM_PopFromMMF_FullList(benchmark::State& state) {
    TFullBlock block;
    TIntakeQueue queue;
    TSiblingLinkTarget target;
    target.Queue = &queue;
    for (auto _ : state) {
        TSiblingLink link(&block.Reader, target);
        link.PopFromMMF();
        if (queue.Count() != MMFMaxStrings)
            state.SkipWithError("not every string was read");
        queue.Clear();
    }
    state.SetItemsProcessed(state.iterations() * MMFMaxStrings);
}
BENCHMARK(BM_PopFromMMF_FullList);

// One message from the sibling's send to the handler, same process.
void BM_MessageRoundTrip(benchmark::State& state) {
    TBenchFolder folder;
    const std::string path = folder.File(LinkSocketName);
    TLinkSocket socket;
    TLinkSender sender;
    if (!socket.Open(path)) {
        state.SkipWithError("no socket");
        return;
    }
    std::string error;
    benchmark::IterationCount handled = 0;
    for (auto _ : state) {
        sender.Send(path, {WM_LINK_DATA, 0, 0}, error);
        socket.HandlePendingDatagrams([&](const TLinkMessage&) { ++handled; });
    }
    if (handled != state.iterations())
        state.SkipWithError("messages lost");
}
BENCHMARK(BM_MessageRoundTrip);

} // namespace

BENCHMARK_MAIN();
