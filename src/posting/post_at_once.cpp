#include "posting/post_at_once.h"

#include <memory>

#include "posting/conversing_destination.h"

namespace tobrel {

void PostAtOnce(std::vector<TDestinationPost>& posts, const TPumpCallBack& pump) {
    THttpsRunner runner;
    runner.SetPump(pump);
    std::vector<std::pair<TDestinationPost*, std::unique_ptr<TPostConversation>>> running;
    for (auto& post : posts) {
        if (auto* conversing = dynamic_cast<TConversingDestination*>(post.Destination)) {
            running.emplace_back(&post, conversing->StartPost(post.Request));
            runner.Add(*running.back().second, conversing->Transport());
        }
    }
    runner.Run();
    for (auto& [post, conversation] : running)
        post->Result = conversation->Result();
    for (auto& post : posts)
        if (post.Destination && !dynamic_cast<TConversingDestination*>(post.Destination))
            post.Result = post.Destination->Post(post.Request);
}

} // namespace tobrel
