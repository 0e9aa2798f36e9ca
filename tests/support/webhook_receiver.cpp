#include "webhook_receiver.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "stand_in_support.h"

namespace tobrel::test {

namespace {

const char HookPath[] = "/hooks/quakes";

// "sha256=" and the hex HMAC-SHA256 of body with key, as a receiver computes it.
std::string ExpectedSignature(const std::string& body, const std::string& key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest, &length);
    std::string hex = "sha256=";
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// The Standard Webhooks key of a secret: the bytes of the base64 after
// "whsec_", or the secret's own bytes.
std::string StandardKey(const std::string& secret) {
    if (!secret.starts_with("whsec_"))
        return secret;
    const std::string text = secret.substr(6);
    std::string key(text.size() / 4 * 3 + 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(key.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    key.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        key.pop_back();
    return key;
}

// Whether signatures (space-separated "v1,<base64>") hold the Standard
// Webhooks signature of id, timestamp and body with key.
bool StandardSigned(const std::string& signatures, const std::string& id,
                    const std::string& timestamp, const std::string& body, const std::string& key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const std::string content = id + "." + timestamp + "." + body;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest, &length);
    unsigned char text[4 * EVP_MAX_MD_SIZE / 3 + 4];
    const int size = EVP_EncodeBlock(text, digest, static_cast<int>(length));
    const std::string expected = "v1," + std::string(reinterpret_cast<char*>(text), size);
    std::size_t start = 0;
    while (start <= signatures.size()) {
        const std::size_t end = std::min(signatures.find(' ', start), signatures.size());
        const std::string one = signatures.substr(start, end - start);
        if (one.size() == expected.size() &&
            CRYPTO_memcmp(one.data(), expected.data(), expected.size()) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Whether a webhook-timestamp is within 5 minutes of now.
bool Fresh(const std::string& timestamp) {
    if (timestamp.empty() || timestamp.size() > 12 ||
        timestamp.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    return std::llabs(now - std::stoll(timestamp)) <= 5 * 60;
}

} // namespace

struct TWebhookReceiver::TState {
    std::mutex Mutex;
    std::string Secret = "whsec-" + FreshId(32);
    std::vector<TDelivery> Deliveries;
    std::set<std::string> Ids;
    std::size_t Repeats = 0;
    int FailStatus = 0;
    int FailTimes = 0;
    bool FailTaken = false;

    TRouteAnswer Refuse(TReceivedRequest& request, int status, const std::string& why) {
        request.Problem = why;
        return {status, "text/plain; charset=utf-8", why + "\n"};
    }

    std::optional<TRouteAnswer> Route(TReceivedRequest& request) {
        if (request.Path != HookPath)
            return std::nullopt;
        std::lock_guard lock(Mutex);
        if (request.Method != "POST")
            return Refuse(request, 405, "POST only");
        const std::string signature = request.Header("X-Tobrel-Signature");
        const std::string expected = ExpectedSignature(request.Body, Secret);
        if (signature.size() != expected.size() ||
            CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0)
            return Refuse(request, 401, "bad signature");
        const std::string id = request.Header("webhook-id");
        const std::string timestamp = request.Header("webhook-timestamp");
        if (!StandardSigned(request.Header("webhook-signature"), id, timestamp, request.Body,
                            StandardKey(Secret)))
            return Refuse(request, 401, "bad webhook-signature");
        if (!Fresh(timestamp))
            return Refuse(request, 401, "webhook-timestamp outside the window");
        if (id.empty())
            return Refuse(request, 400, "no webhook-id");
        if (request.Header("X-Tobrel-Delivery") != id)
            return Refuse(request, 400, "X-Tobrel-Delivery is not webhook-id");
        if (!request.Header("Content-Type").starts_with("application/json"))
            return Refuse(request, 415, "not application/json");
        nlohmann::json body = nlohmann::json::parse(request.Body, nullptr, false);
        if (!body.is_object())
            return Refuse(request, 400, "not a JSON object");
        if (FailStatus != 0 && !FailTaken) {
            const int status = FailStatus;
            if (FailTimes > 0 && --FailTimes == 0)
                FailStatus = 0;
            return Refuse(request, status, "as asked");
        }
        if (!Ids.insert(id).second)
            ++Repeats;
        else
            Deliveries.push_back({id, request.Body, body});
        if (FailStatus != 0) {
            const int status = FailStatus;
            if (FailTimes > 0 && --FailTimes == 0)
                FailStatus = 0;
            return Refuse(request, status, "as asked, after taking it");
        }
        return TRouteAnswer{204, "text/plain", ""};
    }
};

TWebhookReceiver::TWebhookReceiver(TTestService& service)
    : FState(std::make_shared<TState>()), FHost(service.Host()) {
    service.AddRoutes([state = FState](TReceivedRequest& request) { return state->Route(request); });
}

std::string TWebhookReceiver::Url(const std::string& host) const {
    return "https://" + (host.empty() ? FHost : host) + HookPath;
}

std::string TWebhookReceiver::Secret() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Secret;
}

void TWebhookReceiver::SetSecret(const std::string& secret) {
    std::lock_guard lock(FState->Mutex);
    FState->Secret = secret;
}

void TWebhookReceiver::Fail(int status, int times, bool taken) {
    std::lock_guard lock(FState->Mutex);
    FState->FailStatus = status;
    FState->FailTimes = times;
    FState->FailTaken = taken;
}

std::vector<TWebhookReceiver::TDelivery> TWebhookReceiver::Deliveries() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Deliveries;
}

std::size_t TWebhookReceiver::Repeats() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Repeats;
}

} // namespace tobrel::test
