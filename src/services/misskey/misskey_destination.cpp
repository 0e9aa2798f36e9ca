/*
 * Runs one Misskey post as a conversation of HTTPS steps. First picks the first request, and each
 * Next reads the outcome of the last one according to FStage, returning the next step or nullopt
 * when the post is over. With a look the path is i (the account's id), then users/notes (the
 * newest notes against the text to send), then the drive upload if there is a picture, then
 * notes/create. Without a look it starts at the upload or the note. FResult collects the result
 * that Result hands back, and Stopped fills it when the conversation is cut off.
 */
#include "services/misskey/misskey_destination.h"

#include "common/text_encoding.h"
#include "services/common/destination_text.h"
#include "services/common/json_answer.h"
#include "services/misskey/misskey_answer.h"

namespace tobrel {

namespace {

const char OpUpload[] = "Upload";
const char OpNote[] = "Note";
const char OpAccount[] = "Account";
// The most characters a drive file's comment may have.
constexpr std::size_t MisskeyCommentLength = 512;

// Every endpoint here takes the token as the body's "i" field, so the request carries no
// authorization header.
THttpRequest JsonPost(const std::string& url, const nlohmann::json& body) {
    THttpRequest request;
    request.Post = true;
    request.Url = url;
    request.ContentType = "application/json";
    request.Body = JsonBody(body);
    return request;
}

// How many of the account's newest notes are looked through for an earlier
// try's note, and how much earlier than the first try the server's clock may
// date it.
constexpr int RecentNotes = 10;
constexpr std::chrono::seconds ClockAllowance{5};

// A note's text as the server keeps it: the text as sent (LF line breaks,
// what is not UTF-8 replaced as the JSON body replaces it), trimmed at both
// ends. An earlier try's note is known by it.
std::string StoredNoteText(const std::string& composed) {
    // The round trip through JsonBody makes the compared text undergo the same replacement of
    // non-UTF-8 bytes as the sent body, so a note sent from such text still matches.
    const std::string sent =
        nlohmann::json::parse(JsonBody(WithLfBreaks(composed))).get<std::string>();
    return JavaScriptTrim(sent);
}

std::string FileNameOf(const std::string& path) {
    // Only '/' separates: "dir/pic.png" gives "pic.png", and a path without a slash is used whole.
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

class TMisskeyDestination::TPost : public TPostConversation {
public:
    // The post works on its own copy of the account: an edit while it runs
    // never sends the old token to the new server, nor a half-typed one.
    TPost(TMisskeyDestination& owner, const TPostRequest& request)
        : FOwner(owner), FAccount(owner.FAccount), FRequest(request) {}

    std::optional<THttpsStep> First() override {
        // A look alone posts nothing, so it never reads the picture.
        if (!FRequest.ImageFile.empty() && !FRequest.LookOnly) {
            // An unreadable picture leaves FWithPicture false, so PostSteps goes straight to the
            // note.
            if (ReadFileBytes(FRequest.ImageFile, FImage)) {
                FWithPicture = true;
                FComment = FitDescription(FRequest.Description, MisskeyCommentLength);
            } else
                FOwner.ReportInfo(OpUpload, "Cannot read the picture \"" + FRequest.ImageFile +
                                                 "\"; the note goes without it");
        }
        // The search needs the account's own id, which only the i endpoint gives, so a look always
        // starts there.
        if (FRequest.LookFirst || FRequest.LookOnly) {
            FStage = TStage::Me;
            return THttpsStep{JsonPost(Url("/api/i"), {{"i", FAccount.Token}}), {}};
        }
        return PostSteps();
    }

    std::optional<THttpsStep> Next(const THttpsOutcome& outcome) override {
        // FStage names the request whose outcome this is; the Note stage falls through to the code
        // below.
        switch (FStage) {
        case TStage::Me:
            return AfterMe(outcome);
        case TStage::Recent:
            return AfterRecent(outcome);
        case TStage::Upload:
            return AfterUpload(outcome);
        case TStage::Note:
            break;
        }
        // Success needs both a transport Ok and createdNote.id; an Ok answer without an id still
        // fails, with its own message.
        const auto id = outcome.Ok ? ReadMisskeyNoteId(outcome.Response.Body) : std::nullopt;
        if (id) {
            FResult.Ok = true;
            FResult.HttpStatus = outcome.Response.Status;
            FResult.Post.Id = *id;
            FOwner.ReportOk(OpNote);
        } else {
            const std::string message = outcome.Ok ? "The answer has no note id"
                                                   : FailureMessage(outcome, ReadMisskeyError);
            FResult = FailedPostResult(outcome, message);
            FOwner.ReportError(OpNote, message);
        }
        return std::nullopt;
    }

    void Stopped(const std::string& why, bool requestUnderWay) override {
        // The request counts as under way for StoppedResult only during the note request. A stop
        // during i, users/notes or the upload passes false, and only a stop at the upload is
        // reported under Upload.
        FResult = StoppedResult(why, requestUnderWay && FStage == TStage::Note);
        FOwner.ReportError(FStage == TStage::Upload ? OpUpload : OpNote, why);
    }

    TPostResult Result() const override { return FResult; }

private:
    enum class TStage { Me, Recent, Upload, Note };

    std::string Url(const char* path) const { return HttpsUrl(FAccount.Host, path); }

    // The picture, then the note.
    std::optional<THttpsStep> PostSteps() {
        if (FWithPicture) {
            FStage = TStage::Upload;
            return THttpsStep{UploadRequest(), {}};
        }
        return THttpsStep{NoteRequest(), {}};
    }

    std::optional<THttpsStep> AfterMe(const THttpsOutcome& outcome) {
        const auto id = outcome.Ok ? ReadMisskeyUserId(outcome.Response.Body) : std::nullopt;
        if (!id)
            return NotLooked(outcome.Ok ? std::string("The answer has no account id")
                                        : FailureMessage(outcome, ReadMisskeyError));
        FStage = TStage::Recent;
        // withReplies keeps a chain's replies among the RecentNotes (10) notes searched.
        return THttpsStep{JsonPost(Url("/api/users/notes"), {{"i", FAccount.Token},
                                                              {"userId", *id},
                                                              {"limit", RecentNotes},
                                                              {"withReplies", true}}),
                          {}};
    }

    std::optional<THttpsStep> AfterRecent(const THttpsOutcome& outcome) {
        if (!outcome.Ok)
            return NotLooked(FailureMessage(outcome, ReadMisskeyError));
        const std::string text = StoredNoteText(FRequest.Text);
        // A post that is not a reply expects "", the value ReadMisskeyNotes gives a note without
        // replyId.
        const std::string replyId = FRequest.Reply.Empty() ? std::string() : FRequest.Reply.Parent.Id;
        // This is FirstTry less 5 s, in milliseconds since the epoch. For a FirstTry of 1,000,000
        // ms, since is 995,000, and a note dated 994,999 is passed over.
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
                               (FRequest.FirstTry - ClockAllowance).time_since_epoch())
                               .count();
        // The first note that matches text, reply and time is taken as the post, and its id
        // becomes the result's id.
        for (const TMisskeyNote& note : ReadMisskeyNotes(outcome.Response.Body)) {
            if (note.Text != text || note.ReplyId != replyId || !note.CreatedMs ||
                *note.CreatedMs < since)
                continue;
            FResult.Ok = true;
            FResult.HttpStatus = outcome.Response.Status;
            FResult.Post.Id = note.Id;
            FOwner.ReportInfo(OpNote, "The note of an earlier try is there already; it is not "
                                      "posted again");
            return std::nullopt;
        }
        // A look alone that finds nothing ends without posting.
        if (FRequest.LookOnly) {
            FResult = EarlierPostNotThere(FOwner, OpNote, "note");
            return std::nullopt;
        }
        return PostSteps();
    }

    // The search for an earlier try's note failed: better a note twice than
    // none; a look alone ends there.
    std::optional<THttpsStep> NotLooked(const std::string& message) {
        // Here FResult.Ok stays false; only the message is set.
        if (FRequest.LookOnly) {
            FResult.Message = message;
            FOwner.ReportError(OpNote, "Cannot look for the note of an earlier try (" + message +
                                           ")");
            return std::nullopt;
        }
        FOwner.ReportInfo(OpNote, "Cannot look for the note of an earlier try (" + message +
                                      "); the note is posted again");
        return PostSteps();
    }

    std::optional<THttpsStep> AfterUpload(const THttpsOutcome& outcome) {
        // A description the server refuses does not cost the picture.
        if (!outcome.Ok && outcome.Response.Status == 400 && !FComment.empty()) {
            FOwner.ReportInfo(OpUpload, FailureMessage(outcome, ReadMisskeyError) +
                                            "; the picture goes without its description");
            FComment.clear();
            return THttpsStep{UploadRequest(), {}};
        }
        const auto id = outcome.Ok ? ReadMisskeyFileId(outcome.Response.Body) : std::nullopt;
        if (id) {
            FFileId = *id;
            FOwner.ReportOk(OpUpload);
        } else if (NoAnswer(outcome)) {
            // The server does not answer: the note would wait for it again.
            const std::string message = FailureMessage(outcome, ReadMisskeyError);
            // No note request is sent after an upload that got no answer.
            FResult = FailedResult(outcome, message);
            FOwner.ReportError(OpUpload, message + "; the try ends");
            return std::nullopt;
        } else {
            // FFileId stays empty here, so NoteRequest sends no fileIds.
            FOwner.ReportError(OpUpload, (outcome.Ok ? std::string("The answer has no file id")
                                                     : FailureMessage(outcome, ReadMisskeyError)) +
                                             "; the note goes without the picture");
        }
        return THttpsStep{NoteRequest(), {}};
    }

    THttpRequest UploadRequest() const {
        THttpRequest request;
        request.Post = true;
        request.Url = Url("/api/drive/files/create");
        // The comment part is added only while FComment is non-empty, which is how the retry
        // leaves it off. The file always goes as image/png.
        request.Parts.push_back({"i", "", "text/plain; charset=utf-8", FAccount.Token});
        if (!FComment.empty())
            request.Parts.push_back({"comment", "", "text/plain; charset=utf-8", FComment});
        request.Parts.push_back({"file", FileNameOf(FRequest.ImageFile), "image/png", FImage});
        return request;
    }

    THttpRequest NoteRequest() {
        // NoteRequest sets the stage itself, so every path to the note sends its outcome to the
        // Note branch of Next.
        FStage = TStage::Note;
        nlohmann::json body = {{"i", FAccount.Token},
                               {"text", WithLfBreaks(FRequest.Text)},
                               {"visibility", FAccount.Visibility},
                               {"localOnly", FAccount.LocalOnly}};
        // fileIds is sent only after an upload that returned an id.
        if (!FFileId.empty())
            body["fileIds"] = nlohmann::json::array({FFileId});
        if (!FRequest.Reply.Empty())
            body["replyId"] = FRequest.Reply.Parent.Id;
        return JsonPost(Url("/api/notes/create"), body);
    }

    TMisskeyDestination& FOwner;
    const TMisskeyAccount FAccount;
    TPostRequest FRequest;
    // A post with no look and no picture never sets the stage, so the default must be Note.
    TStage FStage = TStage::Note;
    bool FWithPicture = false;
    std::string FImage;
    std::string FComment; // the picture's description as the drive file's comment
    std::string FFileId;
    TPostResult FResult;
};

TMisskeyDestination::TMisskeyDestination(TMisskeyAccount account,
                                         TMessageCallBack messageCallBack, TDestinationLink link,
                                         std::string name)
    : TConversingDestination(std::move(name), std::move(messageCallBack), std::move(link)),
      FAccount(std::move(account)) {}

bool TMisskeyDestination::TextFits(const std::string& text) const {
    // Length is counted in UTF-16 code units after the line breaks become LF, so a character
    // outside the BMP, such as most emoji, counts as 2.
    return Utf16Length(WithLfBreaks(text)) <= 3000;
}

std::unique_ptr<TPostConversation> TMisskeyDestination::NewPost(const TPostRequest& request) {
    return std::make_unique<TPost>(*this, request);
}

TConnectionCheck TMisskeyDestination::CheckConnection() {
    // The check uses the destination's own FAccount directly and runs outside any post.
    TSingleRequest check(JsonPost(HttpsUrl(FAccount.Host, "/api/i"), {{"i", FAccount.Token}}));
    RunAlone(check);
    TConnectionCheck result;
    const auto name = check.Outcome.Ok ? ReadMisskeyUserName(check.Outcome.Response.Body)
                                       : std::nullopt;
    if (name) {
        result.Ok = true;
        // The user name from the server passes through LogSafe before it is shown or logged.
        result.Text = LogSafe(*name);
        ReportOk(OpAccount);
    } else {
        result.Text = check.Outcome.Ok ? "The answer has no user name"
                                       : FailureMessage(check.Outcome, ReadMisskeyError);
        ReportError(OpAccount, result.Text);
    }
    return result;
}

} // namespace tobrel
