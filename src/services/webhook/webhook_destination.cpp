#include "services/webhook/webhook_destination.h"

#include <chrono>
#include <cstdint>
#include <random>

#include "services/common/destination_text.h"
#include "services/common/https_url.h"
#include "services/common/json_answer.h"
#include "services/webhook/webhook_body.h"

namespace tobrel {

namespace {

const char OpDeliver[] = "Deliver";
const char OpPing[] = "Ping";

std::string RandomId() {
    static const char digits[] = "0123456789abcdef";
    std::random_device device;
    std::string id;
    for (int i = 0; i < 32; ++i)
        id += digits[device() % 16];
    return id;
}

// What a receiver says of a refusal: the start of its answer, on one line.
std::string ReceiverText(const std::string& body) {
    return JavaScriptTrim(body);
}

// Why the account cannot be used, for the log; empty when it can.
std::string AccountProblem(const TWebhookAccount& account) {
    std::string reason;
    if (!ReadHttpsUrl(account.Url, reason))
        return "The receiver's address is refused (" + reason + ")";
    if (reason = WebhookSecretProblem(account.Secret); !reason.empty())
        return "The Secret is refused (" + reason + ")";
    return {};
}

// The wall clock in whole seconds since 1970, as webhook-timestamp gives it.
std::int64_t UnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

class TWebhookDestination::TPost : public TPostConversation {
public:
    // The post works on its own copy of the account: an edit while it runs
    // never signs with half of a new secret.
    TPost(TWebhookDestination& owner, const TPostRequest& request)
        : FOwner(owner), FAccount(owner.FAccount), FRequest(request),
          FDelivery((request.IdempotencyKey.empty() ? "tobrel-" + RandomId()
                                                    : request.IdempotencyKey) +
                    "-" + owner.Name()) {}

    std::optional<THttpsStep> First() override {
        if (const std::string problem = AccountProblem(FAccount); !problem.empty()) {
            FResult.Refused = true;
            FResult.Message = problem + "; nothing is sent";
            FOwner.ReportError(OpDeliver, FResult.Message);
            return std::nullopt;
        }
        std::string picture;
        if (!FRequest.ImageFile.empty() && !ReadFileBytes(FRequest.ImageFile, picture)) {
            picture.clear();
            FOwner.ReportInfo(OpDeliver, "Cannot read the picture \"" + FRequest.ImageFile +
                                             "\"; the report goes without it");
        }
        const std::string body = JsonBody(WebhookBody(FRequest, FDelivery, picture));
        return THttpsStep{SignedRequest(FAccount, body, FDelivery), {}};
    }

    std::optional<THttpsStep> Next(const THttpsOutcome& outcome) override {
        if (outcome.Ok) {
            FResult.Ok = true;
            FResult.HttpStatus = outcome.Response.Status;
            FResult.Post.Id = FDelivery;
            FOwner.ReportOk(OpDeliver);
            return std::nullopt;
        }
        const std::string message =
            WithoutSecret(FailureMessage(outcome, ReceiverText), FAccount.Secret);
        FResult = FailedPostResult(outcome, message);
        FResult.ReplyGone = false; // a webhook replies to nothing
        FOwner.ReportError(OpDeliver, message);
        return std::nullopt;
    }

    void Stopped(const std::string& why, bool requestUnderWay) override {
        FResult = StoppedResult(why, requestUnderWay);
        FOwner.ReportError(OpDeliver, why);
    }

    TPostResult Result() const override { return FResult; }

private:
    TWebhookDestination& FOwner;
    const TWebhookAccount FAccount;
    TPostRequest FRequest;
    std::string FDelivery;
    TPostResult FResult;
};

TWebhookDestination::TWebhookDestination(TWebhookAccount account, TMessageCallBack messageCallBack,
                                         TDestinationLink link, std::string name)
    : TConversingDestination(std::move(name), std::move(messageCallBack), std::move(link)),
      FAccount(std::move(account)) {}

THttpRequest TWebhookDestination::SignedRequest(const TWebhookAccount& account,
                                                const std::string& body,
                                                const std::string& delivery) {
    THttpRequest request;
    request.Post = true;
    request.Url = account.Url;
    request.ContentType = "application/json";
    request.Body = body;
    request.Headers.push_back("X-Tobrel-Signature: " + WebhookSignature(body, account.Secret));
    request.Headers.push_back("X-Tobrel-Delivery: " + delivery);
    // Standard Webhooks: the same id, and the time of this try under the
    // signature, so that a receiver refuses a delivery replayed later.
    const std::int64_t timestamp = UnixSeconds();
    request.Headers.push_back("webhook-id: " + delivery);
    request.Headers.push_back("webhook-timestamp: " + std::to_string(timestamp));
    request.Headers.push_back(
        "webhook-signature: " +
        StandardWebhookSignature(delivery, timestamp, body,
                                 StandardWebhookKey(account.Secret).value_or(std::string())));
    return request;
}

std::string TWebhookDestination::ServerHost() const {
    std::string reason;
    const auto url = ReadHttpsUrl(FAccount.Url, reason);
    return url ? url->Host : std::string();
}

std::unique_ptr<TPostConversation> TWebhookDestination::NewPost(const TPostRequest& request) {
    return std::make_unique<TPost>(*this, request);
}

TConnectionCheck TWebhookDestination::CheckConnection() {
    TConnectionCheck result;
    const TWebhookAccount account = FAccount;
    if (const std::string problem = AccountProblem(account); !problem.empty()) {
        result.Text = problem;
        ReportError(OpPing, result.Text);
        return result;
    }
    const std::string delivery = "ping-" + RandomId() + "-" + Name();
    TSingleRequest ping(SignedRequest(account, JsonBody(WebhookPing(delivery)), delivery));
    RunAlone(ping);
    if (ping.Outcome.Ok) {
        result.Ok = true;
        result.Text = ping.Outcome.Response.StatusLine;
        ReportOk(OpPing);
    } else {
        result.Text = WithoutSecret(FailureMessage(ping.Outcome, ReceiverText), account.Secret);
        ReportError(OpPing, result.Text);
    }
    return result;
}

} // namespace tobrel
