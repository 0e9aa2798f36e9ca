#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bulletin/bulletin_post.h"

namespace tobrel {

// The JSON a webhook receives for one bulletin (version 1; its JSON Schema is
// resources/tobrel-webhook.schema.json): the delivery id, the kind of record
// ("eew", "strong_motion", "quake_info", "tsunami_info"; "text" for a text
// without a record, "ping" for the account check), the record type, the
// status class ("real", "drill", "test"), the info type ("issued",
// "correction", "cancellation"), the event id and report number, whether it
// is an early warning's final report, when the data message that brought the
// line arrived (ISO 8601 in JST), the composed text (LF line breaks), the
// worded fields by the template items' names, the picture (base64 PNG with
// its file name, size and description) and the record line itself. What a
// record does not say is null. The same bulletin gives the same body on
// every try.
nlohmann::json WebhookBody(const TPostRequest& request, const std::string& delivery,
                           const std::string& picture);
// The body of the account check: kind "ping", the text "接続テスト", nothing else.
nlohmann::json WebhookPing(const std::string& delivery);

// The signature header's value: "sha256=" and the lower-case hex HMAC-SHA256
// of body with secret as the key.
std::string WebhookSignature(const std::string& body, const std::string& secret);

// The key of the Standard Webhooks signature: the bytes that the base64 after
// "whsec_" stands for when the secret is written so, otherwise the secret's
// own bytes as written. Nullopt when "whsec_" is followed by no key or by
// something that is not standard base64 (with its padding).
std::optional<std::string> StandardWebhookKey(const std::string& secret);
// Why the secret cannot key the signature (Japanese, for the page and the
// log; never repeating the secret); empty when it can.
std::string WebhookSecretProblem(const std::string& secret);
// The value of the webhook-signature header: "v1," and the base64
// HMAC-SHA256 of "<id>.<timestamp>.<body>" with key (see StandardWebhookKey).
std::string StandardWebhookSignature(const std::string& id, std::int64_t timestamp,
                                     const std::string& body, const std::string& key);

// A time on the wall clock as ISO 8601 in JST with milliseconds
// ("2022-03-16T23:36:41.300+09:00").
std::string JstIsoTime(std::chrono::system_clock::time_point time);

} // namespace tobrel
