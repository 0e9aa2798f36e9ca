// libFuzzer target: arbitrary bytes as one datagram to the program's message
// socket, received and handled the way the tray window handles it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "link/link_socket.h"
#include "link/mmfile_string_list.h"
#include "link/sibling_link.h"

using namespace tobrel;

namespace {

std::string GSocketPath;
TLinkSocket GSocket;
TLinkSender GSender;
std::unique_ptr<TMMFileStringList> GWriter;
std::unique_ptr<TMMFileStringList> GReader;
TIntakeQueue GQueue;
int GAreaCode = 350;
TConditionSet GSenvik;
std::unique_ptr<TSiblingLink> GLink;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& folder = test::FuzzFolder();
    GSocketPath = folder + "/" + LinkSocketName;
    if (!GSocket.Open(GSocketPath))
        std::abort();
    // A block with two lines, so that data and init messages have work.
    GWriter = std::make_unique<TMMFileStringList>(true, false, folder + "/block");
    GWriter->Add("0,20140413181612,7,1");
    GWriter->Add("5,20140417210548,1,2.5");
    GReader = std::make_unique<TMMFileStringList>(false, false, folder + "/block");

    TSiblingLinkTarget target;
    target.Queue = &GQueue;
    target.CurrentAreaCode = &GAreaCode;
    target.SenvikCondition = &GSenvik;
    target.UseSenvikCondition = [] { return true; };
    target.SetSenvikPopupCondition = [] {};
    target.OutputMemo = [](const std::string&) {};
    target.AddMemoLine = [](const std::string&) {};
    target.ShowOptions = [] {};
    target.CloseMain = [] {};
    GLink = std::make_unique<TSiblingLink>(GReader.get(), target);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    if (!GSender.SendRaw(GSocketPath, data, size, error))
        return 0; // too large for a datagram: never reaches the program
    int handled = 0;
    const int taken = GSocket.HandlePendingDatagrams([&](const TLinkMessage& message) {
        ++handled;
        GLink->HandleMessage(message);
    });
    TOBREL_FUZZ_CHECK(taken == 1);
    TOBREL_FUZZ_CHECK(handled == (size == LinkMessageSize ? 1 : 0));
    TOBREL_FUZZ_CHECK(GAreaCode >= 0 && GAreaCode < 1000);
    TOBREL_FUZZ_CHECK(GLink->MMF_Count() <= MMFMaxStrings);
    GQueue.Clear();
    return 0;
}
