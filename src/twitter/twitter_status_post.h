#pragma once

#include <optional>
#include <string>

#include "net/https_conversation.h"
#include "twitter/twitter_bot.h"

namespace tobrel {

// A bulletin post to X as a conversation, for a runner or a pool. Under API
// v1.1 it is one request (the picture inside it, which can carry no
// description); under v2 the picture is uploaded first, its description (alt
// text, at most 1000 characters, cut between whole entries) set with the
// media metadata request, and the post names its media id. A picture that
// cannot be read or uploaded leaves the text to go out alone, and a
// description X refuses leaves the picture without it, each with an Info
// line that says why; an upload that gets no answer at all ends the try. After an
// earlier try that may have posted, X's refusal of the text as a duplicate
// means that try's post is there: it counts as posted, with an Info line.
// Every exchange is reported through the client's message callback.
// The client must outlive the conversation.
class TTwitterBot::TStatusPost : public THttpsConversation {
public:
    TStatusPost(TTwitterBot& bot, TPostRequest request);

    std::optional<THttpsStep> First() override;
    std::optional<THttpsStep> Next(const THttpsOutcome& outcome) override;
    void Stopped(const std::string& why, bool requestUnderWay) override;

    const TPostResult& Result() const { return FAnswer.Result; }
    const std::string& Body() const { return FAnswer.Body; }

private:
    std::optional<THttpsStep> PostStep();
    // The description of the uploaded picture, or the post when it has none.
    std::optional<THttpsStep> DescriptionStep();
    std::optional<THttpsStep> Failed(const std::string& message);

    TTwitterBot& FBot;
    TPostRequest FRequest;
    bool FV2 = false;
    bool FUploading = false;
    bool FDescribing = false;
    TPicture FPicture;
    std::string FMediaId;
    std::string FOperation;
    TPostAnswer FAnswer;
};

} // namespace tobrel
