#include "twitter/twitter_status_post.h"

#include <exception>
#include <filesystem>

#include "common/text_encoding.h"
#include "twitter/x_answer.h"
#include "twitter/x_wire.h"

namespace tobrel {

using namespace xwire;

TTwitterBot::TStatusPost::TStatusPost(TTwitterBot& bot, TPostRequest request)
    : FBot(bot), FRequest(std::move(request)) {}

std::optional<THttpsStep> TTwitterBot::TStatusPost::First() {
    if (FBot.FOAuthStep != osAuthorized) {
        FAnswer.Result.HttpStatus = -1;
        FAnswer.Result.Message = "Not authorised";
        return std::nullopt;
    }
    FV2 = FBot.Api() == TTwitterApi::V2;
    if (!FRequest.ImageFile.empty()) {
        try {
            // Read in full before anything is signed or sent.
            FPicture.Bytes = ReadWholeFile(FRequest.ImageFile);
            FPicture.Name = std::filesystem::path(FRequest.ImageFile).filename().string();
        } catch (const std::exception& e) {
            // An early warning without its map is better than none.
            FBot.Report("Info: PostTweet/Media", std::string("Cannot read the picture (") +
                                                     e.what() + "); the text goes out without it");
            FPicture = {};
        }
    }
    if (FV2 && !FPicture.Name.empty()) {
        try {
            FUploading = true;
            FOperation = "UploadMedia";
            return THttpsStep{FBot.MediaRequestV2(FPicture), {}};
        } catch (const std::exception& e) {
            return Failed(e.what());
        }
    }
    return PostStep();
}

std::optional<THttpsStep> TTwitterBot::TStatusPost::DescriptionStep() {
    const std::string altText = FitDescription(FRequest.Description, AltTextLength);
    if (altText.empty())
        return PostStep();
    try {
        FUploading = false;
        FDescribing = true;
        FOperation = "MediaMetadata";
        return THttpsStep{FBot.MetadataRequestV2(FMediaId, altText), {}};
    } catch (const std::exception& e) {
        FBot.Report("Info: MediaMetadata", std::string(e.what()) +
                                               "; the picture goes without its description");
        return PostStep();
    }
}

std::optional<THttpsStep> TTwitterBot::TStatusPost::PostStep() {
    FUploading = false;
    FDescribing = false;
    const std::string& replyTo = FRequest.Reply.Parent.Id;
    try {
        if (FV2) {
            FOperation = FMediaId.empty() ? "PostTweet" : "PostTweet/Media";
            return THttpsStep{FBot.TweetRequestV2(FRequest, FMediaId), {}};
        }
        if (!FPicture.Name.empty()) {
            FOperation = "PostTweet/Media";
            return THttpsStep{
                FBot.MultipartRequest(PathUpdateWithMedia, FRequest.Text, FPicture, replyTo), {}};
        }
        if (Utf16Length(FRequest.Text) >= BigTweetLength) {
            FOperation = "PostTweetBig";
            return THttpsStep{FBot.MultipartRequest(PathUpdate, FRequest.Text, {}, replyTo), {}};
        }
        FOperation = "PostTweet";
        return THttpsStep{FBot.FormRequest(FRequest.Text, replyTo), {}};
    } catch (const std::exception& e) {
        return Failed(e.what());
    }
}

std::optional<THttpsStep> TTwitterBot::TStatusPost::Failed(const std::string& message) {
    FAnswer = {};
    FAnswer.Result.Message = message;
    FBot.Report("Error: " + FOperation, message);
    return std::nullopt;
}

std::optional<THttpsStep> TTwitterBot::TStatusPost::Next(const THttpsOutcome& outcome) {
    TPostAnswer answer = ReadPostAnswer(outcome, FV2);
    if (FDescribing) {
        // The picture goes out all the same, only without its description.
        FBot.Report("Info: MediaMetadata",
                    answer.Result.Ok ? std::string("OK")
                                     : answer.Result.Message +
                                           "; the picture goes without its description");
        return PostStep();
    }
    if (FUploading) {
        if (answer.Result.Ok && !answer.Result.Post.Id.empty()) {
            FMediaId = answer.Result.Post.Id;
            FBot.Report("Info: UploadMedia", "OK");
            return DescriptionStep();
        } else if (!outcome.Ok && outcome.Response.Status == 0) {
            // No answer at all: the text would wait for the server again.
            FBot.Report("Error: UploadMedia", answer.Result.Message + "; the try ends");
            FAnswer = std::move(answer);
            return std::nullopt;
        } else {
            FBot.Report("Error: UploadMedia", answer.Result.Ok
                                                  ? std::string("The upload answer names no media id")
                                                  : answer.Result.Message);
            FBot.Report("Info: PostTweet",
                        "The picture could not be uploaded; the text goes out without it");
        }
        return PostStep();
    }
    if (!answer.Result.Ok && FRequest.LookFirst &&
        IsDuplicateRefusal(outcome.Response.Status, outcome.Response.Body)) {
        // The earlier try's post went through; this refusal says it is there.
        answer = {};
        answer.Result.Ok = true;
        answer.Result.HttpStatus = outcome.Response.Status;
        FBot.Report("Info: " + FOperation,
                    "X refused the text as a duplicate of the post of an earlier try; counted as "
                    "posted");
        FAnswer = std::move(answer);
        return std::nullopt;
    }
    if (answer.Result.Ok) {
        FBot.Report("Info: " + FOperation, "OK");
    } else {
        FBot.Report("Error: " + FOperation, answer.Result.Message);
        const long status = answer.Result.HttpStatus;
        answer.Result.MayHavePosted =
            (status == 0 && outcome.RequestSent) || (status >= 500 && status <= 599);
    }
    FAnswer = std::move(answer);
    return std::nullopt;
}

void TTwitterBot::TStatusPost::Stopped(const std::string& why, bool requestUnderWay) {
    FAnswer = {};
    FAnswer.Result.Message = why;
    FAnswer.Result.MayHavePosted = requestUnderWay && !FUploading && !FDescribing;
    FBot.Report("Error: " + FOperation, why);
}

} // namespace tobrel
