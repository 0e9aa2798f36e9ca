/*
 * Builds the JSON a webhook receives for a bulletin or a ping, and two signatures over it. One is
 * a plain HMAC-SHA256 in hex; the other is the Standard Webhooks form over an id, a timestamp and
 * the body. NullBody puts every member in place, mostly null, so all bodies carry the same keys,
 * and WebhookBody fills in what the record and request provide. Both signatures use HmacSha256 and
 * hold only for the exact body text they were computed over, so the body must be sent as it was
 * signed.
 */
#include "services/webhook/webhook_body.h"

#include <cstdio>
#include <ctime>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "bulletin/record.h"
#include "common/base64.h"
#include "services/common/destination_text.h"
#include "services/common/png_header.h"

namespace tobrel {

namespace {

constexpr int BodyVersion = 1;
// sizeof SecretPrefix counts the terminating NUL, so sizeof SecretPrefix - 1 is the prefix's six
// characters.
constexpr char SecretPrefix[] = "whsec_";

// The raw HMAC-SHA256 of data with key; empty if it cannot be computed.
std::string HmacSha256(const std::string& key, const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // When HMAC fails the digest is empty, and both signature functions then give an empty
    // signature instead of a wrong one.
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest,
             &length) == nullptr)
        return {};
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string FileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The kind of a record by its type, the whole first field.
const char* KindName(TRecordKind kind) {
    // rkNone, and any value not listed here, fall through to "text".
    switch (kind) {
    case TRecordKind::rkStrongMotion:
        return "strong_motion";
    case TRecordKind::rkQuakeInfo:
        return "quake_info";
    case TRecordKind::rkTsunamiInfo:
        return "tsunami_info";
    case TRecordKind::rkTsunamiObs:
        return "tsunami_observation";
    case TRecordKind::rkLongPeriod:
        return "long_period";
    case TRecordKind::rkNankai:
        return "nankai";
    case TRecordKind::rkEew:
        return "eew";
    case TRecordKind::rkNone:
        break;
    }
    return "text";
}

nlohmann::json NullBody(const std::string& delivery, const char* kind, const std::string& text) {
    // All fourteen members are present in every body, so a receiver finds null where a key would
    // otherwise be missing; fields starts as an empty object.
    return {{"version", BodyVersion}, {"delivery", delivery},   {"kind", kind},
            {"record_type", nullptr}, {"status", nullptr},      {"info_type", nullptr},
            {"event_id", nullptr},    {"report_number", nullptr}, {"final", nullptr},
            {"arrived_at", nullptr},  {"text", text},           {"fields", nlohmann::json::object()},
            {"picture", nullptr},     {"record", nullptr}};
}

} // namespace

std::string JstIsoTime(std::chrono::system_clock::time_point time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch())
                        .count();
    // This is floor division to whole seconds: ms = -1 gives second -1 and millisecond 999, where
    // truncating division would give second 0 and millisecond -1. Adding nine hours and then
    // reading the fields as UTC gives JST wall-clock values.
    const std::time_t jst = static_cast<std::time_t>((ms - ((ms % 1000) + 1000) % 1000) / 1000) +
                            9 * 3600;
    std::tm fields{};
    gmtime_r(&jst, &fields);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d+09:00",
                  fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                  fields.tm_min, fields.tm_sec, static_cast<int>(((ms % 1000) + 1000) % 1000));
    return text;
}

nlohmann::json WebhookBody(const TPostRequest& request, const std::string& delivery,
                           const std::string& picture) {
    // A record that tells of no report is none: its post is a text alone.
    const TRecord* record =
        request.Record && request.Record->Head.Report ? request.Record.get() : nullptr;
    nlohmann::json body =
        NullBody(delivery, record ? KindName(record->Kind) : "text", WithLfBreaks(request.Text));
    if (record) {
        const TRecordHead& head = record->Head;
        body["record_type"] = record->Type;
        body["status"] = ClassName(head.Class);
        // Cancellation wins when a head is both a cancellation and a correction.
        body["info_type"] = head.Cancellation ? "cancellation"
                            : head.Correction ? "correction"
                                              : "issued";
        // An empty id or number stays null rather than becoming an empty string.
        if (!head.Id.empty())
            body["event_id"] = head.Id;
        if (!head.Number.empty())
            body["report_number"] = head.Number;
        // final is filled only for an early warning; every other kind keeps null.
        if (record->Kind == TRecordKind::rkEew)
            body["final"] = head.Final;
        body["record"] = record->Line;
    }
    // A default time point means the arrival is unknown, so arrived_at stays null rather than
    // showing the epoch.
    if (request.Arrived != std::chrono::system_clock::time_point{})
        body["arrived_at"] = JstIsoTime(request.Arrived);
    nlohmann::json& fields = body["fields"];
    // For a repeated name, the first value in request.Fields is kept and later ones are skipped.
    for (const auto& [name, value] : request.Fields)
        if (!fields.contains(name))
            fields[name] = value;
    if (!picture.empty()) {
        nlohmann::json entry = {{"type", "image/png"},
                                {"file_name", FileNameOf(request.ImageFile)},
                                {"base64", EncodeBase64(picture)},
                                {"description", DescriptionText(request.Description)},
                                {"width", nullptr},
                                {"height", nullptr}};
        // width and height stay null when ReadPngSize gives no size for the bytes.
        if (const auto size = ReadPngSize(picture)) {
            entry["width"] = size->Width;
            entry["height"] = size->Height;
        }
        body["picture"] = entry;
    }
    return body;
}

nlohmann::json WebhookPing(const std::string& delivery) {
    return NullBody(delivery, "ping", "接続テスト");
}

std::string WebhookSignature(const std::string& body, const std::string& secret) {
    const std::string digest = HmacSha256(secret, body);
    if (digest.empty())
        return {};
    // Each byte becomes two lower-case hex digits, high nibble first: 0xA3 gives "a3", so a
    // SHA-256 digest gives 64 digits after "sha256=".
    static const char hex[] = "0123456789abcdef";
    std::string text = "sha256=";
    for (const char byte : digest) {
        text += hex[static_cast<unsigned char>(byte) >> 4];
        text += hex[static_cast<unsigned char>(byte) & 0x0f];
    }
    return text;
}

std::optional<std::string> StandardWebhookKey(const std::string& secret) {
    // A secret without the prefix is the key as written.
    if (!secret.starts_with(SecretPrefix))
        return secret;
    // A key of no bytes signs nothing.
    const std::string text = secret.substr(sizeof SecretPrefix - 1);
    if (text.empty())
        return std::nullopt;
    return DecodeBase64(text);
}

std::string WebhookSecretProblem(const std::string& secret) {
    if (StandardWebhookKey(secret))
        return {};
    // With a key present, only a failed decode is left, so any secret longer than the bare prefix
    // gets the Base64 message.
    return secret.size() == sizeof SecretPrefix - 1
               ? "whsec_ の後に鍵がありません"
               : "whsec_ の後が Base64（A〜Z、a〜z、0〜9、+、/ と末尾の =）ではありません";
}

std::string StandardWebhookSignature(const std::string& id, std::int64_t timestamp,
                                     const std::string& body, const std::string& key) {
    // The signed text is the id, '.', the decimal timestamp, '.', then the body: id "msg_1",
    // timestamp 42 and body "{}" sign "msg_1.42.{}".
    const std::string digest =
        HmacSha256(key, id + "." + std::to_string(timestamp) + "." + body);
    return digest.empty() ? std::string() : "v1," + EncodeBase64(digest);
}

} // namespace tobrel
