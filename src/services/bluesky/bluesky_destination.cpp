/*
 * Carries one post to a Bluesky server as a short conversation of HTTPS steps: the destination
 * hands out a TPost for each request, and each answer goes back through Next until it returns no
 * step. A post may open or renew the session, look through recent posts for an earlier try's one,
 * upload the picture, and then create the record. The destination holds the account and the
 * session shared between posts. A post copies both at its start and hands back any session it gets
 * through Adopt, which keeps it only while the account is unchanged. CheckConnection sends the
 * same createSession request outside any post.
 */
#include "services/bluesky/bluesky_destination.h"

#include "services/bluesky/bluesky_record.h"
#include "services/common/destination_text.h"
#include "services/common/json_answer.h"
#include "twitter/oauth_signer.h"

namespace tobrel {

namespace {

// The operation names under which each step reports its OK, Info and Error lines.
const char OpCreateSession[] = "CreateSession";
const char OpRefreshSession[] = "RefreshSession";
const char OpUploadBlob[] = "UploadBlob";
const char OpCreateRecord[] = "CreateRecord";
const char OpListRecords[] = "ListRecords";

// How many of the account's newest posts are looked through for an earlier
// try's post.
constexpr int RecentPosts = 10;


// E.g. "com.atproto.repo.createRecord" gives "/xrpc/com.atproto.repo.createRecord".
std::string XrpcPath(const char* method) {
    return std::string("/xrpc/") + method;
}

// Largest picture the server takes as a blob.
constexpr std::size_t LargestBlob = 1000000;
// The most characters of a picture's description: the lexicon sets no limit,
// Bluesky's app stops at 2000.
constexpr std::size_t BlueskyAltLength = 2000;

// An answer that says the session is gone for good: a new one is needed.
bool IsDeadSession(const THttpsOutcome& outcome) {
    // Only a failed 400 or 401 whose error name is InvalidToken or AuthenticationRequired counts;
    // any other failure, ExpiredToken included, is left to the other checks.
    const long status = outcome.Response.Status;
    if (outcome.Ok || (status != 400 && status != 401))
        return false;
    const std::string error = ReadBlueskyError(outcome.Response.Body).Error;
    return error == "InvalidToken" || error == "AuthenticationRequired";
}

// An answer that says the record itself was refused.
bool IsRefusedRecord(const THttpsOutcome& outcome) {
    // Only a 400 qualifies; Next uses this to send the record once more without the picture's
    // description.
    if (outcome.Ok || outcome.Response.Status != 400)
        return false;
    const std::string error = ReadBlueskyError(outcome.Response.Body).Error;
    return error == "InvalidRecord" || error == "InvalidRequest";
}

// An answer that says the access token has run out.
bool IsExpiredToken(const THttpsOutcome& outcome) {
    // Next checks this before IsDeadSession, so an expired token is refreshed first rather than
    // replaced by a new login.
    const long status = outcome.Response.Status;
    return !outcome.Ok && (status == 400 || status == 401) &&
           ReadBlueskyError(outcome.Response.Body).Error == "ExpiredToken";
}

} // namespace

// One post's conversation. FStage records which request is out, so Next knows how to read its
// answer. FResume is the work stage to send again once a session is made or renewed, and
// FAfterLook is the stage that follows the look through recent posts.
class TBlueskyDestination::TPost : public TPostConversation {
public:
    // The post works on its own copy of the account and the session: an
    // account edit or another post's failed refresh cannot touch it.
    // Every try of a bulletin keeps its createdAt, so an earlier try's post
    // can be known by it.
    TPost(TBlueskyDestination& owner, const TPostRequest& request)
        : FOwner(owner), FAccount(owner.FAccount), FSession(owner.FSession), FRequest(request),
          FCreatedAt(RecordTime(request.FirstTry == std::chrono::system_clock::time_point{}
                                    ? std::chrono::system_clock::now()
                                    : request.FirstTry)) {}

    // Starts at CreateRecord and moves the start earlier as needed: to UploadBlob when the picture
    // can go, then to ListRecords in front of that when LookFirst is set. Without a session,
    // createSession goes first and the chosen stage waits in FResume.
    std::optional<THttpsStep> First() override {
        FResume = TStage::CreateRecord;
        // A look-only request never uploads or posts: it ends after the list of recent posts, and
        // FAfterLook is never used.
        if (FRequest.LookOnly) {
            FResume = TStage::ListRecords;
            return FSession ? WorkStep(FResume) : CreateSessionStep();
        }
        if (!FRequest.ImageFile.empty()) {
            if (!ReadFileBytes(FRequest.ImageFile, FImage))
                FOwner.ReportInfo(OpUploadBlob, "Cannot read the picture \"" +
                                                    FRequest.ImageFile +
                                                    "\"; the post goes without it");
            else if (FImage.size() > LargestBlob)
                FOwner.ReportInfo(OpUploadBlob, "The picture has " + std::to_string(FImage.size()) +
                                                    " bytes, more than the 1,000,000 a blob may "
                                                    "have; the post goes without it");
            else
                FResume = TStage::UploadBlob;
            // The bytes of a picture that will not go are not kept.
            if (FResume != TStage::UploadBlob)
                FImage.clear();
            else {
                // The size comes from the PNG header; when ReadPngSize gives none, the record
                // carries no aspect ratio.
                FImageSize = ReadPngSize(FImage);
                FAlt = FitDescription(FRequest.Description, BlueskyAltLength);
            }
        }
        // E.g. with a readable picture and LookFirst set, FAfterLook becomes UploadBlob and the
        // look runs first.
        if (FRequest.LookFirst) {
            FAfterLook = FResume;
            FResume = TStage::ListRecords;
        }
        if (!FSession)
            return CreateSessionStep();
        return WorkStep(FResume);
    }

    std::optional<THttpsStep> Next(const THttpsOutcome& outcome) override {
        // Session answers have their own handlers; answers to the three work stages fall through
        // to the shared checks below.
        switch (FStage) {
        case TStage::CreateSession:
            return AfterCreateSession(outcome);
        case TStage::RefreshSession:
            return AfterRefreshSession(outcome);
        case TStage::ListRecords:
        case TStage::UploadBlob:
        case TStage::CreateRecord:
            break;
        }
        // The failed stage is sent again after the renewal: refresh first, then one new session.
        // When both have already been used, the answer is handled below as the stage's own
        // failure.
        if (IsExpiredToken(outcome)) {
            FResume = FStage;
            if (!FRefreshTried)
                return RefreshSessionStep();
            if (!FCreateTried)
                return CreateSessionStep();
        }
        // FCreateTried allows a post at most one createSession, so a server that keeps refusing
        // the session cannot loop the conversation.
        if (IsDeadSession(outcome) && !FCreateTried) {
            FResume = FStage;
            FOwner.ReportInfo(OpCreateSession,
                              "The session is no longer valid; a new one is created");
            return CreateSessionStep();
        }
        if (FStage == TStage::ListRecords)
            return AfterListRecords(outcome);
        if (FStage == TStage::UploadBlob) {
            // Every branch except a missing answer goes on to CreateRecord, with the picture only
            // when FBlob was set.
            const auto blob = outcome.Ok ? ReadBlueskyBlob(outcome.Response.Body) : std::nullopt;
            if (blob) {
                FBlob = *blob;
                FOwner.ReportOk(OpUploadBlob);
            } else if (outcome.Response.Status == 429) {
                // Pictures beyond the server's rate: the text goes now without one.
                FOwner.ReportInfo(OpUploadBlob,
                                  PictureRateLimited(outcome, ReadBlueskyErrorText) +
                                      "; the post goes without the picture");
            } else if (NoAnswer(outcome)) {
                // The server does not answer: the post would wait for it again.
                const std::string message = FailureMessage(outcome, ReadBlueskyErrorText);
                // The try ends with this failure as its result, and no record is sent.
                FResult = FailedResult(outcome, message);
                FOwner.ReportError(OpUploadBlob, message + "; the try ends");
                return std::nullopt;
            } else {
                FOwner.ReportError(OpUploadBlob,
                                   (outcome.Ok ? std::string("The answer has no blob")
                                               : FailureMessage(outcome, ReadBlueskyErrorText)) +
                                       "; the post goes without the picture");
            }
            return WorkStep(TStage::CreateRecord);
        }
        // A description the server refuses does not cost the picture.
        if (IsRefusedRecord(outcome) && !FAlt.empty() && !FBlob.is_null()) {
            // FAlt is cleared before the resend, so a second refusal fails this test and ends the
            // post as a failure; the retry happens at most once.
            FOwner.ReportInfo(OpCreateRecord, FailureMessage(outcome, ReadBlueskyErrorText) +
                                                  "; the picture goes without its description");
            FAlt.clear();
            return WorkStep(TStage::CreateRecord);
        }
        const auto ref = outcome.Ok ? ReadBlueskyPostRef(outcome.Response.Body) : std::nullopt;
        if (ref) {
            FResult.Ok = true;
            FResult.HttpStatus = outcome.Response.Status;
            FResult.Post = *ref;
            FOwner.ReportOk(OpCreateRecord);
        } else {
            Fail(OpCreateRecord, outcome, "The answer has no uri and cid");
            // Only an HTTP failure takes MayHavePosted from FailedPostResult; an OK answer that
            // cannot be read keeps what Fail set.
            if (!outcome.Ok)
                FResult.MayHavePosted = FailedPostResult(outcome, {}).MayHavePosted;
        }
        return std::nullopt;
    }

    void Stopped(const std::string& why, bool requestUnderWay) override {
        // A stop is passed on as one that may have posted only when a createRecord request was
        // under way, the one stage that makes a post.
        FResult = StoppedResult(why, requestUnderWay && FStage == TStage::CreateRecord);
        FOwner.ReportError(FStage == TStage::UploadBlob ? OpUploadBlob : OpCreateRecord, why);
    }

    TPostResult Result() const override { return FResult; }

private:
    enum class TStage { CreateSession, RefreshSession, ListRecords, UploadBlob, CreateRecord };

    // The newest posts, looked through for the one an earlier try may have made.
    std::optional<THttpsStep> AfterListRecords(const THttpsOutcome& outcome) {
        // In a look-only conversation the list is the whole task, so its failure is the post's
        // failure.
        if (!outcome.Ok && FRequest.LookOnly) {
            Fail(OpListRecords, outcome, "");
            return std::nullopt;
        }
        if (!outcome.Ok) {
            // In a normal try a failed look does not end the post: it is made anyway, even if an
            // earlier try had already made it.
            FOwner.ReportInfo(OpListRecords, "Cannot look for the post of an earlier try (" +
                                                 FailureMessage(outcome, ReadBlueskyErrorText) +
                                                 "); the post is made again");
            return WorkStep(FAfterLook);
        }
        // The text as the record of an earlier try held it.
        const std::string text =
            PostRecord(FRequest.Text, FCreatedAt, nullptr, {}).value("text", std::string());
        // The compared text is built by PostRecord without picture or reply, so line breaks,
        // replaced bytes and the cut match what an earlier try sent. Only the RecentPosts newest
        // posts are searched.
        for (const TBlueskyListedPost& post : ReadBlueskyRecords(outcome.Response.Body)) {
            // Both text and createdAt must match. createdAt is the first try's time, so a post
            // with the same text from another bulletin does not count.
            if (post.Text != text || post.CreatedAt != FCreatedAt)
                continue;
            FResult.Ok = true;
            FResult.HttpStatus = outcome.Response.Status;
            FResult.Post = post.Ref;
            FOwner.ReportInfo(OpCreateRecord,
                              "The post of an earlier try is there already; it is not made again");
            return std::nullopt;
        }
        // A post older than the RecentPosts newest ones is also reported as not there.
        if (FRequest.LookOnly) {
            FResult = EarlierPostNotThere(FOwner, OpListRecords, "post");
            return std::nullopt;
        }
        return WorkStep(FAfterLook);
    }

    // unreadable is used only when the answer was OK but could not be read; a failed answer takes
    // the server's message instead.
    void Fail(const char* operation, const THttpsOutcome& outcome, const char* unreadable) {
        const std::string message =
            outcome.Ok ? std::string(unreadable) : FailureMessage(outcome, ReadBlueskyErrorText);
        FResult = FailedResult(outcome, message);
        FOwner.ReportError(operation, message);
    }

    std::optional<THttpsStep> AfterCreateSession(const THttpsOutcome& outcome) {
        // A failed createSession ends the post, because no other step can produce a session.
        const auto session = outcome.Ok ? ReadBlueskySession(outcome.Response.Body) : std::nullopt;
        if (!session) {
            FSession.reset();
            Fail(OpCreateSession, outcome, "The answer has no session");
            return std::nullopt;
        }
        FSession = *session;
        // Adopt compares FAccount, this post's copy, with the destination's current account. A
        // session made for an account that has since been edited therefore serves only this post.
        FOwner.Adopt(FAccount, *session);
        FOwner.ReportOk(OpCreateSession);
        return WorkStep(FResume);
    }

    std::optional<THttpsStep> AfterRefreshSession(const THttpsOutcome& outcome) {
        const auto session = outcome.Ok ? ReadBlueskySession(outcome.Response.Body) : std::nullopt;
        if (session) {
            FSession = *session;
            FOwner.Adopt(FAccount, *session);
            FOwner.ReportOk(OpRefreshSession);
            return WorkStep(FResume);
        }
        FOwner.ReportError(OpRefreshSession,
                           (outcome.Ok ? std::string("The answer has no session")
                                       : FailureMessage(outcome, ReadBlueskyErrorText)) +
                               "; a new session is created");
        FSession.reset();
        // A failed refresh falls back to one createSession; when that has already been spent, the
        // post fails.
        if (FCreateTried) {
            FResult = FailedResult(outcome, "The session could not be renewed");
            return std::nullopt;
        }
        return CreateSessionStep();
    }

    std::optional<THttpsStep> CreateSessionStep() {
        FStage = TStage::CreateSession;
        FCreateTried = true;
        // The attempt is marked as tried before its answer comes, so even a createSession that
        // fails uses up the one allowed.
        return THttpsStep{CreateSessionRequest(FAccount), {}};
    }

    std::optional<THttpsStep> RefreshSessionStep() {
        FStage = TStage::RefreshSession;
        FRefreshTried = true;
        THttpRequest request;
        request.Post = true;
        request.Url = HttpsUrl(FAccount.Host, XrpcPath("com.atproto.server.refreshSession"));
        // The refresh is authorised by the refresh token, not by the access token that the work
        // steps carry.
        request.Headers.push_back("Authorization: Bearer " + FSession->RefreshJwt);
        return THttpsStep{std::move(request), {}};
    }

    std::optional<THttpsStep> WorkStep(TStage stage) {
        FStage = stage;
        // FSession must be set here: each path into a work step comes either from First with a
        // session or from a session answer that has just stored one.
        const TBlueskySession& session = *FSession;
        THttpRequest request;
        request.Post = true;
        request.Headers.push_back("Authorization: Bearer " + session.AccessJwt);
        if (stage == TStage::ListRecords) {
            request.Post = false;
            // listRecords is a GET whose repo is the session's did, with the limit keeping the
            // look to RecentPosts posts.
            request.Url = HttpsUrl(FAccount.Host, XrpcPath("com.atproto.repo.listRecords")) +
                          "?repo=" + PercentEncodeUTF8(session.Did) +
                          "&collection=app.bsky.feed.post&limit=" + std::to_string(RecentPosts);
        } else if (stage == TStage::UploadBlob) {
            request.Url = HttpsUrl(FAccount.Host, XrpcPath("com.atproto.repo.uploadBlob"));
            request.ContentType = "image/png";
            // The PNG bytes go as the raw body, not wrapped in JSON.
            request.Body = FImage;
        } else {
            // While FBlob is null no embed is built, so a failed or skipped upload posts text
            // only. FAlt may be empty after a refused description.
            const TBlueskyImage image{FBlob, FAlt, FImageSize};
            const nlohmann::json record = PostRecord(FRequest.Text, FCreatedAt,
                                                     FBlob.is_null() ? nullptr : &image,
                                                     FRequest.Reply);
            const nlohmann::json body = {{"repo", session.Did},
                                         {"collection", "app.bsky.feed.post"},
                                         {"record", record}};
            request.Url = HttpsUrl(FAccount.Host, XrpcPath("com.atproto.repo.createRecord"));
            request.ContentType = "application/json";
            request.Body = JsonBody(body);
        }
        return THttpsStep{std::move(request), {}};
    }

    TBlueskyDestination& FOwner;
    // Held const, so an account edit on the destination never reaches a post already under way.
    const TBlueskyAccount FAccount;
    std::optional<TBlueskySession> FSession;
    TPostRequest FRequest;
    std::string FCreatedAt;
    std::string FImage;
    std::optional<TPictureSize> FImageSize; // from the picture's PNG header
    std::string FAlt;                       // the picture's description
    // Null until an upload succeeds; whether it is null decides whether the record carries the
    // picture.
    nlohmann::json FBlob;
    // Each step builder sets FStage before its request goes out.
    TStage FStage = TStage::CreateRecord;
    TStage FResume = TStage::CreateRecord;
    TStage FAfterLook = TStage::CreateRecord;
    bool FRefreshTried = false;
    bool FCreateTried = false;
    TPostResult FResult;
};

TBlueskyDestination::TBlueskyDestination(TBlueskyAccount account,
                                         TMessageCallBack messageCallBack, TDestinationLink link,
                                         std::string name)
    : TConversingDestination(std::move(name), std::move(messageCallBack), std::move(link)),
      FAccount(std::move(account)) {}

// Only a changed account drops the session, so saving the same settings again keeps the login.
void TBlueskyDestination::SetAccount(TBlueskyAccount account) {
    if (account == FAccount)
        return;
    FAccount = std::move(account);
    FSession.reset();
}

void TBlueskyDestination::Adopt(const TBlueskyAccount& account, const TBlueskySession& session) {
    // A session from a post or check made with an older account is ignored, so it is never used
    // under the new account.
    if (account == FAccount)
        FSession = session;
}

THttpRequest TBlueskyDestination::CreateSessionRequest(const TBlueskyAccount& account) {
    THttpRequest request;
    request.Post = true;
    request.Url = HttpsUrl(account.Host, XrpcPath("com.atproto.server.createSession"));
    request.ContentType = "application/json";
    // Logs in with the handle and app password; ReadBlueskySession then needs both tokens and the
    // did from the answer.
    request.Body = JsonBody({{"identifier", account.Handle}, {"password", account.AppPassword}});
    return request;
}

bool TBlueskyDestination::TextFits(const std::string& text) const {
    const std::string posted = WithLfBreaks(text);
    // Both limits apply to the text after its line breaks become LF, the form PostRecord sends;
    // the 3000 counts UTF-8 bytes.
    return GraphemeCount(posted) <= BlueskyMaxGraphemes && posted.size() <= 3000;
}

std::unique_ptr<TPostConversation> TBlueskyDestination::NewPost(const TPostRequest& request) {
    return std::make_unique<TPost>(*this, request);
}

TConnectionCheck TBlueskyDestination::CheckConnection() {
    const TBlueskyAccount account = FAccount;
    TSingleRequest check(CreateSessionRequest(account));
    RunAlone(check);
    TConnectionCheck result;
    const auto session = check.Outcome.Ok ? ReadBlueskySession(check.Outcome.Response.Body)
                                          : std::nullopt;
    if (session) {
        // Kept only while the account is the one it was made with: the check
        // waits for the network while the page stays open to edits.
        Adopt(account, *session);
        result.Ok = true;
        // Shows the handle the server sent, or else the handle typed into the account.
        result.Text = "@" + (session->Handle.empty() ? account.Handle : session->Handle);
        ReportOk(OpCreateSession);
    } else {
        result.Text = check.Outcome.Ok ? "The answer has no session"
                                       : FailureMessage(check.Outcome, ReadBlueskyErrorText);
        ReportError(OpCreateSession, result.Text);
    }
    return result;
}

} // namespace tobrel
