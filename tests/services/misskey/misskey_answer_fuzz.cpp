// libFuzzer target: arbitrary bytes as Misskey's answers (an uploaded file, a
// created note, the account, the account's newest notes, an error). Built with clang when TOBREL_FUZZ is
// on (see CMakeLists).
#include <cstddef>
#include <cstdint>
#include <string>

#include "answer_fuzz_checks.h"
#include "services/misskey/misskey_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    CheckId(tobrel::ReadMisskeyFileId(body));
    CheckId(tobrel::ReadMisskeyNoteId(body));
    const auto name = tobrel::ReadMisskeyUserName(body);
    CheckId(name ? std::optional<std::string>(name->substr(1)) : std::nullopt);
    CheckId(tobrel::ReadMisskeyUserId(body));
    for (const tobrel::TMisskeyNote& note : tobrel::ReadMisskeyNotes(body)) {
        CheckId(note.Id);
        if (!note.ReplyId.empty())
            CheckId(note.ReplyId);
    }
    CheckLogText(tobrel::ReadMisskeyError(body));
    return 0;
}
