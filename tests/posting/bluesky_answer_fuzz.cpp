// libFuzzer target: arbitrary bytes as Bluesky's answers (a session, an
// uploaded blob, a created record, an error), and the blob as it goes back
// into a post record. Built with clang when TOBREL_FUZZ is on (see
// CMakeLists).
#include <cstddef>
#include <cstdint>
#include <string>

#include "answer_fuzz_checks.h"
#include "posting/bluesky_answer.h"
#include "posting/bluesky_record.h"
#include "posting/json_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    if (const auto session = tobrel::ReadBlueskySession(body)) {
        CheckId(session->AccessJwt);
        CheckId(session->RefreshJwt);
        CheckId(session->Did);
    }
    // The bytes as a post's text too: cut, faceted and sent as JSON.
    const auto blob = tobrel::ReadBlueskyBlob(body);
    tobrel::JsonBody(tobrel::PostRecord(tobrel::BlueskyText(body), "2026-01-01T00:00:00.000Z",
                                        blob ? &*blob : nullptr, {}));
    if (const auto ref = tobrel::ReadBlueskyPostRef(body)) {
        CheckId(ref->Id);
        CheckId(ref->Cid);
    }
    CheckLogText(tobrel::ReadBlueskyErrorText(body));
    return 0;
}
