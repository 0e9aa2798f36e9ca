#include "posting/post_at_once.h"

#include <memory>

#include "net/https_runner.h"
#include "services/common/conversing_destination.h"

namespace tobrel {

void PostAtOnce(std::vector<TDestinationPost>& posts, const TPumpCallBack& pump) {
    THttpsRunner runner;
    std::vector<std::pair<TDestinationPost*, std::unique_ptr<TPostConversation>>> running;
    std::vector<TDestinationPost*> blocking;
    for (auto& post : posts) {
        if (!post.Destination)
            continue;
        if (auto* conversing = dynamic_cast<TConversingDestination*>(post.Destination)) {
            running.emplace_back(&post, conversing->NewPost(post.Request));
            runner.Add(*running.back().second, conversing->Transport());
        } else {
            blocking.push_back(&post);
        }
    }
    // The blocking posts run from the runner's first pump, once the
    // conversations' first requests are out: their transfers join the same
    // runner, so neither side waits for the other.
    bool blockingDone = false;
    auto postBlocking = [&blocking, &blockingDone] {
        if (blockingDone)
            return;
        blockingDone = true;
        for (TDestinationPost* post : blocking)
            post->Result = post->Destination->Post(post->Request);
    };
    runner.SetPump([&postBlocking, &pump] {
        postBlocking();
        if (pump)
            pump();
    });
    runner.Run();
    postBlocking(); // when there was nothing to wait for
    for (auto& [post, conversation] : running)
        post->Result = conversation->Result();
}

} // namespace tobrel
