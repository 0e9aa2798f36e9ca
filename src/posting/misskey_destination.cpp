/*
 * Posts to Misskey in up to two HTTPS steps: an optional picture upload to the drive, then the
 * note. The note carries the uploaded file's id when the upload gave one. TPost builds each
 * request, reads each answer in Next, and reports each step through its owning destination. A
 * failed or unreadable picture never stops the note. CheckConnection sends one request of its own
 * to read the account's user name.
 */
#include "posting/misskey_destination.h"

#include "posting/destination_text.h"
#include "posting/json_answer.h"
#include "posting/misskey_answer.h"

namespace tobrel {

namespace {

// These are labels for the owner's ReportOk, ReportError and ReportInfo.
const char OpUpload[] = "Upload";
const char OpNote[] = "Note";
const char OpAccount[] = "Account";

THttpRequest JsonPost(const std::string& url, const nlohmann::json& body) {
    THttpRequest request;
    request.Post = true;
    request.Url = url;
    request.ContentType = "application/json";
    request.Body = JsonBody(body);
    return request;
}

// Only '/' is taken as a separator. A path without one is returned whole.
std::string FileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

class TMisskeyDestination::TPost : public TPostConversation {
public:
    TPost(TMisskeyDestination& owner, const TPostRequest& request)
        : FOwner(owner), FRequest(request) {}

    std::optional<THttpsStep> First() override {
        if (!FRequest.ImageFile.empty()) {
            std::string bytes;
            if (ReadFileBytes(FRequest.ImageFile, bytes)) {
                // The stage is set before the step is returned, so that Next reads the coming
                // outcome as the upload's.
                FStage = TStage::Upload;
                return THttpsStep{UploadRequest(std::move(bytes)), {}};
            }
            FOwner.ReportInfo(OpUpload, "Cannot read the picture \"" + FRequest.ImageFile +
                                             "\"; the note goes without it");
        }
        return THttpsStep{NoteRequest(), {}};
    }

    std::optional<THttpsStep> Next(const THttpsOutcome& outcome) override {
        if (FStage == TStage::Upload) {
            // An id is read only from a successful outcome. A success whose body has no id still
            // counts as a failed upload.
            const auto id = outcome.Ok ? ReadMisskeyFileId(outcome.Response.Body) : std::nullopt;
            if (id) {
                FFileId = *id;
                FOwner.ReportOk(OpUpload);
            } else {
                FOwner.ReportError(OpUpload, (outcome.Ok ? std::string("The answer has no file id")
                                                         : FailureMessage(outcome, ReadMisskeyError)) +
                                                 "; the note goes without the picture");
            }
            // The note follows whether the upload worked or not. On failure FFileId stays empty,
            // so no fileIds are sent.
            return THttpsStep{NoteRequest(), {}};
        }
        const auto id = outcome.Ok ? ReadMisskeyNoteId(outcome.Response.Body) : std::nullopt;
        if (id) {
            FResult.Ok = true;
            FResult.HttpStatus = outcome.Response.Status;
            FResult.Post.Id = *id;
            FOwner.ReportOk(OpNote);
        } else {
            const std::string message = outcome.Ok ? "The answer has no note id"
                                                   : FailureMessage(outcome, ReadMisskeyError);
            FResult = FailedResult(outcome, message);
            FOwner.ReportError(OpNote, message);
        }
        // Returning nothing ends the steps, and FResult then holds the note's result.
        return std::nullopt;
    }

    TPostResult Result() const override { return FResult; }

private:
    THttpRequest UploadRequest(std::string bytes) const {
        THttpRequest request;
        request.Post = true;
        request.Url = HttpsUrl(FOwner.FAccount.Host, "/api/drive/files/create");
        // The token goes as the multipart field "i". The file is always labelled image/png,
        // whatever its name.
        request.Parts.push_back({"i", "", "text/plain; charset=utf-8", FOwner.FAccount.Token});
        request.Parts.push_back(
            {"file", FileNameOf(FRequest.ImageFile), "image/png", std::move(bytes)});
        return request;
    }

    THttpRequest NoteRequest() {
        // Setting the stage here also covers the path from First where no upload was made.
        FStage = TStage::Note;
        nlohmann::json body = {{"i", FOwner.FAccount.Token},
                               {"text", WithLfBreaks(FRequest.Text)},
                               {"visibility", FOwner.FAccount.Visibility},
                               {"localOnly", FOwner.FAccount.LocalOnly}};
        if (!FFileId.empty())
            body["fileIds"] = nlohmann::json::array({FFileId});
        if (!FRequest.Reply.Empty())
            body["replyId"] = FRequest.Reply.Parent.Id;
        return JsonPost(HttpsUrl(FOwner.FAccount.Host, "/api/notes/create"), body);
    }

    TMisskeyDestination& FOwner;
    TPostRequest FRequest;
    enum class TStage { Upload, Note };
    TStage FStage = TStage::Note;
    std::string FFileId;
    TPostResult FResult;
};

TMisskeyDestination::TMisskeyDestination(TMisskeyAccount account,
                                         TMessageCallBack messageCallBack, TDestinationLink link)
    : TConversingDestination("Misskey", std::move(messageCallBack), std::move(link)),
      FAccount(std::move(account)) {}

std::unique_ptr<TPostConversation> TMisskeyDestination::NewPost(const TPostRequest& request) {
    // TPost keeps a reference to this destination, so the destination must outlive each post it
    // creates.
    return std::make_unique<TPost>(*this, request);
}

TConnectionCheck TMisskeyDestination::CheckConnection() {
    TSingleRequest check(JsonPost(HttpsUrl(FAccount.Host, "/api/i"), {{"i", FAccount.Token}}));
    // The outcome is read from check once RunAlone returns.
    RunAlone(check);
    TConnectionCheck result;
    const auto name = check.Outcome.Ok ? ReadMisskeyUserName(check.Outcome.Response.Body)
                                       : std::nullopt;
    if (name) {
        result.Ok = true;
        result.Text = LogSafe(*name);
        ReportOk(OpAccount);
    } else {
        // A failure uses the same wording as a failed post, including Misskey's own error text
        // when there is one.
        result.Text = check.Outcome.Ok ? "The answer has no user name"
                                       : FailureMessage(check.Outcome, ReadMisskeyError);
        ReportError(OpAccount, result.Text);
    }
    return result;
}

} // namespace tobrel
