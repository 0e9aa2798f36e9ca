// libFuzzer target: arbitrary bytes as Bluesky's answers (a session, an
// uploaded blob, a created record, the account's newest records, an error), and the blob as it goes back
// into a post record. Built with clang when TOBREL_FUZZ is on (see
// CMakeLists).
#include <cstddef>
#include <cstdint>
#include <string>

#include "answer_fuzz_checks.h"
#include "services/bluesky/bluesky_answer.h"
#include "services/bluesky/bluesky_record.h"
#include "services/common/json_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    if (const auto session = tobrel::ReadBlueskySession(body)) {
        CheckId(session->AccessJwt);
        CheckId(session->RefreshJwt);
        CheckId(session->Did);
    }
    // The bytes as a post's text too: cut, faceted and sent as JSON. Every
    // facet covers whole characters inside the text, none overlapping.
    const auto blob = tobrel::ReadBlueskyBlob(body);
    const tobrel::TBlueskyImage image{blob ? *blob : nlohmann::json(), body, std::nullopt};
    const nlohmann::json record =
        tobrel::PostRecord(body, "2026-01-01T00:00:00.000Z", blob ? &image : nullptr, {});
    tobrel::JsonBody(record);
    const std::string text = record["text"];
    const auto onBoundary = [&](std::size_t at) {
        return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    };
    std::size_t previousEnd = 0;
    for (const auto& facet : record.value("facets", nlohmann::json::array())) {
        const std::size_t start = facet["index"]["byteStart"];
        const std::size_t end = facet["index"]["byteEnd"];
        TOBREL_FUZZ_CHECK(previousEnd <= start && start < end && end <= text.size());
        TOBREL_FUZZ_CHECK(onBoundary(start) && onBoundary(end));
        previousEnd = end;
    }
    if (const auto ref = tobrel::ReadBlueskyPostRef(body)) {
        CheckId(ref->Id);
        CheckId(ref->Cid);
    }
    for (const tobrel::TBlueskyListedPost& post : tobrel::ReadBlueskyRecords(body)) {
        CheckId(post.Ref.Id);
        CheckId(post.Ref.Cid);
    }
    CheckLogText(tobrel::ReadBlueskyErrorText(body));
    return 0;
}
