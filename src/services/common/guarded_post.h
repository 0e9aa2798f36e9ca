#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bulletin/bulletin_post.h"
#include "net/https_conversation.h"
#include "net/https_runner.h"

namespace tobrel {

// A post's conversation as the pool runs it, that keeps a failure inside
// Tobrel (an exception from one of its steps) to itself: the post ends there,
// failed for good ("a failure inside Tobrel: …"), perhaps posted once a
// request of it went out; the pool and the other posts on it go on.
class TGuardedPost : public THttpsConversation {
public:
    using TResultOf = std::function<TPostResult()>;

    // result reads the post's outcome once it is over.
    TGuardedPost(std::shared_ptr<THttpsConversation> post, TResultOf result);

    std::optional<THttpsStep> First() override;
    std::optional<THttpsStep> Next(const THttpsOutcome& outcome) override;
    void Stopped(const std::string& why, bool requestUnderWay) override;
    TPostResult Result() const;

private:
    // Ends the post after the failure being handled.
    void Broke();

    std::shared_ptr<THttpsConversation> FPost;
    TResultOf FResult;
    std::optional<TPostResult> FBroken;
    bool FSent = false; // a request of it went out
};

// Adds post to pool guarded (TGuardedPost); done gets its result once it is
// over.
template <typename TPost>
void AddGuardedPost(THttpsPool& pool, const THttpsTransport& transport,
                    std::unique_ptr<TPost> owned, std::function<void(const TPostResult&)> done) {
    const std::shared_ptr<TPost> post = std::move(owned);
    auto guarded = std::make_shared<TGuardedPost>(post, [post] { return post->Result(); });
    pool.Add(guarded, transport, [guarded, done = std::move(done)] {
        if (done)
            done(guarded->Result());
    });
}

} // namespace tobrel
