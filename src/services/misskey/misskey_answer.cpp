/*
 * Turns the raw bodies of a Misskey server's answers into ids, a user name, a list of notes and an
 * error text. Objects go through the shared JSON helpers, so a body that is not the expected
 * object gives nullopt or an empty result. The note list is parsed with exceptions switched off.
 */
#include "services/misskey/misskey_answer.h"

#include "common/jst_time.h"
#include "services/common/json_answer.h"

namespace tobrel {

std::optional<std::string> ReadMisskeyFileId(const std::string& body) {
    const auto answer = ParseObject(body);
    return answer ? IdMember(*answer, "id") : std::nullopt;
}

std::optional<std::string> ReadMisskeyNoteId(const std::string& body) {
    const auto answer = ParseObject(body);
    if (!answer)
        return std::nullopt;
    const nlohmann::json* note = ObjectMember(*answer, "createdNote");
    return note ? IdMember(*note, "id") : std::nullopt;
}

std::optional<std::string> ReadMisskeyUserName(const std::string& body) {
    const auto answer = ParseObject(body);
    if (!answer)
        return std::nullopt;
    const auto name = IdMember(*answer, "username");
    if (!name)
        return std::nullopt;
    // The name is shown as "@username", the form the account check reports.
    return "@" + *name;
}

std::optional<std::string> ReadMisskeyUserId(const std::string& body) {
    const auto answer = ParseObject(body);
    return answer ? IdMember(*answer, "id") : std::nullopt;
}

std::vector<TMisskeyNote> ReadMisskeyNotes(const std::string& body) {
    std::vector<TMisskeyNote> notes;
    // With its third argument false, parse returns a discarded value on a syntax error instead of
    // throwing, and that value is not an array, so a malformed body gives an empty list.
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_array())
        return notes;
    for (const nlohmann::json& entry : answer) {
        if (!entry.is_object())
            continue;
        const auto id = IdMember(entry, "id");
        if (!id)
            continue;
        TMisskeyNote note;
        note.Id = *id;
        note.Text = TextMember(entry, "text").value_or("");
        // Without a createdAt text, CreatedMs stays empty, and AfterRecent never counts such a
        // note as an earlier try's.
        if (const auto created = TextMember(entry, "createdAt"))
            note.CreatedMs = ParseIsoTime(*created);
        // A missing replyId becomes "", the same value a post that replies to nothing expects, so
        // the two compare equal.
        note.ReplyId = IdMember(entry, "replyId").value_or("");
        notes.push_back(std::move(note));
    }
    return notes;
}

std::string ReadMisskeyError(const std::string& body) {
    const auto answer = ParseObject(body);
    if (!answer)
        return {};
    const nlohmann::json* error = ObjectMember(*answer, "error");
    if (!error)
        return {};
    std::string text = TextMember(*error, "message").value_or("");
    const std::string code = TextMember(*error, "code").value_or("");
    // A message "Bad" with code "X" gives "Bad (X)"; a code alone gives just "X"; a message alone
    // stays as it is.
    if (!code.empty())
        text += text.empty() ? code : " (" + code + ")";
    return text;
}

} // namespace tobrel
