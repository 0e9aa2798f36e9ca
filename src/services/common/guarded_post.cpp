/*
 * Wraps a post's conversation so that an exception thrown from its First, Next or Stopped step
 * ends only that post. Broke records a refused result, later Next and Stopped calls do nothing,
 * and Result returns that record instead of asking the post.
 */
#include "services/common/guarded_post.h"

#include <exception>

namespace tobrel {

TGuardedPost::TGuardedPost(std::shared_ptr<THttpsConversation> post, TResultOf result)
    : FPost(std::move(post)), FResult(std::move(result)) {}

void TGuardedPost::Broke() {
    TPostResult broken;
    broken.Refused = true; // the same step fails the same way again
    // A failure after a step was handed out may have left a request on the wire, so the post
    // counts as possibly posted.
    broken.MayHavePosted = FSent;
    try {
        // Rethrows the exception being handled so its type picks the message; Broke must only be
        // called from inside a catch block.
        throw;
    } catch (const std::exception& e) {
        broken.Message = std::string("a failure inside Tobrel: ") + e.what();
    } catch (...) {
        broken.Message = "a failure inside Tobrel";
    }
    FBroken = std::move(broken);
}

std::optional<THttpsStep> TGuardedPost::First() {
    try {
        std::optional<THttpsStep> step = FPost->First();
        // Stays true once any step has been returned; a later nullopt never clears it.
        FSent = FSent || step.has_value();
        return step;
    } catch (...) {
        Broke();
        return std::nullopt;
    }
}

std::optional<THttpsStep> TGuardedPost::Next(const THttpsOutcome& outcome) {
    if (FBroken)
        return std::nullopt;
    try {
        std::optional<THttpsStep> step = FPost->Next(outcome);
        FSent = FSent || step.has_value();
        return step;
    } catch (...) {
        Broke();
        return std::nullopt;
    }
}

void TGuardedPost::Stopped(const std::string& why, bool requestUnderWay) {
    if (FBroken)
        return;
    try {
        FPost->Stopped(why, requestUnderWay);
    } catch (...) {
        Broke();
    }
}

TPostResult TGuardedPost::Result() const {
    if (FBroken)
        return *FBroken;
    return FResult();
}

} // namespace tobrel
