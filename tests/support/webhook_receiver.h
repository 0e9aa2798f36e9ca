#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_service.h"

namespace tobrel::test {

// A receiver of the webhook on a test service, as a person's own system would
// be written from the README: it takes POST /hooks/quakes, recomputes the
// X-Tobrel-Signature of the exact body with the secret and the Standard
// Webhooks signature of webhook-id, webhook-timestamp and the body with the
// key the secret stands for (its own HMAC-SHA256 and base64, not the
// program's) and answers 401 when either differs or is missing or the
// timestamp is more than 5 minutes from now, needs an X-Tobrel-Delivery equal
// to webhook-id and a JSON object body, keeps each delivery once (a repeat is
// answered 204 and counted) and answers 204.
class TWebhookReceiver {
public:
    explicit TWebhookReceiver(TTestService& service);

    // https://127.0.0.1:<port>/hooks/quakes, or through another host[:port]
    // that leads to the service (a proxy).
    std::string Url(const std::string& host = {}) const;
    std::string Secret() const;
    // From now on checks the signatures with this secret (text, or whsec_
    // and base64).
    void SetSecret(const std::string& secret);
    // Answers the next times deliveries with status, after taking them when
    // taken (0 times: until cleared with status 0).
    void Fail(int status, int times = 0, bool taken = false);

    struct TDelivery {
        std::string Id; // X-Tobrel-Delivery
        std::string Body;
        nlohmann::json Json;
    };
    // The deliveries kept, in order (each id once).
    std::vector<TDelivery> Deliveries() const;
    // How many deliveries came again with an id kept before.
    std::size_t Repeats() const;

private:
    struct TState;
    std::shared_ptr<TState> FState;
    std::string FHost;
};

} // namespace tobrel::test
