/*
 * Turns the telegram list's HTTP status and JSON body into a TTelegramList. ReadTelegramList
 * checks the size and parses the body, and hands a non-200 status or a "status": "error" answer to
 * ReadError. It then needs "status": "ok", an items array and a usable nextPooling cursor before
 * reading items. Each item goes through ReadItem. Items it refuses, and those past
 * MaxTelegramListItems, are counted; only the first reason goes into Message, and Ok is still set.
 */
#include "feed/dmdata_telegram_list.h"

#include <algorithm>

#include "common/jst_time.h"
#include "jma/json_reading.h"
#include "jma/server_text.h"

namespace tobrel {

using nlohmann::json;

namespace {

constexpr std::size_t MaxCursorBytes = 1024;
constexpr std::size_t MaxUrlBytes = 2048;
constexpr std::size_t MaxNameBytes = 64;

// A cursor goes back into a URL's query: printable, without spaces.
bool IsCursor(std::string_view text) {
    // Only bytes from 0x21 to 0x7E pass; bytes of 0x80 and up fail whether char is signed or not.
    return !text.empty() && text.size() <= MaxCursorBytes &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// A-F are lowered in place before the test, so a kept id is always lowercase; 96 hex digits are
// 384 bits.
bool IsDataIdText(std::string& id) {
    for (char& c : id)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    return id.size() == 96 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// One to sixteen uppercase letters or digits.
bool IsTypeCode(std::string_view type) {
    return !type.empty() && type.size() <= 16 && std::all_of(type.begin(), type.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// One item, or the reason it is left out.
bool ReadItem(const json& item, TTelegramListItem& out, std::string& reason) {
    if (!item.is_object()) {
        reason = "an item that is not an object";
        return false;
    }
    std::string id = TextMember(item, "id").value_or("");
    if (!IsDataIdText(id)) {
        reason = "an item whose id is not a SHA-384 in hex";
        return false;
    }
    out.Head.Id = std::move(id);
    out.Head.Classification = TextMember(item, "classification").value_or("");
    const json* head = Member(item, "head");
    // Without a head object Type stays empty and IsTypeCode refuses it.
    out.Head.Type = head ? TextMember(*head, "type").value_or("") : "";
    if (out.Head.Classification.empty() || out.Head.Classification.size() > MaxNameBytes ||
        !IsTypeCode(out.Head.Type)) {
        reason = "an item without its classification or head.type";
        return false;
    }
    out.Head.Format = TextMember(item, "format").value_or("");
    if (out.Head.Format.size() > MaxNameBytes) {
        reason = "an item whose format is not a short name";
        return false;
    }
    out.Url = TextMember(item, "url").value_or("");
    if (out.Url.empty() || out.Url.size() > MaxUrlBytes) {
        reason = "an item without its url";
        return false;
    }
    // value_or(false) makes Test false when BoolMember gives nothing.
    out.Test = head && BoolMember(*head, "test").value_or(false);
    // head.time is read only when receivedTime is missing or ParseIsoTime gave no time for it.
    if (const auto time = TextMember(item, "receivedTime"))
        out.Head.TimeMs = ParseIsoTime(*time);
    if (!out.Head.TimeMs && head)
        if (const auto time = TextMember(*head, "time"))
            out.Head.TimeMs = ParseIsoTime(*time);
    return true;
}

// error.code replaces Code only when the HTTP status was 200, which is an error answer sent as
// 200. The Message is then chosen by the resulting Code: 0 means no answer, and 401 or 403 also
// set PermissionMissing.
void ReadError(int status, const json* root, TTelegramList& list) {
    std::string serverMessage;
    if (root)
        if (const json* failure = Member(*root, "error")) {
            serverMessage = ServerTextForLog(TextMember(*failure, "message").value_or(""));
            if (const auto code = IntegerMember(*failure, "code"); code && status == 200)
                list.Code = *code;
        }
    const std::string detail = serverMessage.empty() ? "" : " (" + serverMessage + ")";
    if (list.Code == 0) {
        list.Message = "no answer from the telegram list";
    } else if (list.Code == 401 || list.Code == 403) {
        list.PermissionMissing = true;
        list.Message = "HTTP " + std::to_string(list.Code) +
                       ": the API key may not list telegrams (telegram.list)" + detail;
    } else {
        list.Message = "HTTP " + std::to_string(list.Code) + detail;
    }
}

} // namespace

TTelegramList ReadTelegramList(int status, std::string_view body) {
    TTelegramList list;
    list.Code = status;
    // Checked before parsing; Code keeps the HTTP status.
    if (body.size() > MaxTelegramListBytes) {
        list.Message =
            "the answer is larger than " + std::to_string(MaxTelegramListBytes / 1024) + " KiB";
        return list;
    }
    std::string error;
    const auto root = ParseJson(body, error);
    const json* object = root && root->is_object() ? &*root : nullptr;
    // A 200 answer with "status": "error" but no error.code keeps Code 200 and goes on; the
    // "status" check below then sets Message to "not a telegram list" over ReadError's.
    if (status != 200 || (object && TextMember(*object, "status").value_or("") == "error")) {
        ReadError(status, object, list);
        if (list.Code != 200)
            return list;
    }
    // Only a 200 answer reaches here unparsed, since every other status has returned above.
    if (!root) {
        list.Message = "the answer is not JSON: " + error;
        return list;
    }
    const json* items = object ? Member(*object, "items") : nullptr;
    if (object == nullptr || TextMember(*object, "status").value_or("") != "ok" || !items ||
        !items->is_array()) {
        list.Message = "the answer is not a telegram list";
        return list;
    }
    list.NextPooling = TextMember(*object, "nextPooling").value_or("");
    // Without a valid cursor the list is refused, and NextPooling is cleared so no bad cursor is
    // handed back.
    if (!IsCursor(list.NextPooling)) {
        list.NextPooling.clear();
        list.Message = "the answer has no nextPooling to go on from";
        return list;
    }
    // nextToken is optional; an invalid one is dropped without a message.
    if (const auto next = TextMember(*object, "nextToken"); next && IsCursor(*next))
        list.NextToken = *next;
    // A missing, zero or negative interval leaves PoolingIntervalMs at 0.
    if (const auto interval = IntegerMember(*object, "nextPoolingInterval");
        interval && *interval > 0)
        list.PoolingIntervalMs = *interval;

    std::size_t leftOut = 0;
    std::string firstReason;
    for (const json& item : *items) {
        TTelegramListItem read;
        std::string reason;
        // Once 100 items are kept, each further item is left out with this reason. For 103 whole
        // items that gives "3 of 103 items left out, the first: more than 100 items".
        if (list.Items.size() >= MaxTelegramListItems)
            reason = "more than " + std::to_string(MaxTelegramListItems) + " items";
        else if (ReadItem(item, read, reason))
            list.Items.push_back(std::move(read));
        // The post-increment is 0 only for the first item left out, so only its reason is kept.
        if (!reason.empty() && leftOut++ == 0)
            firstReason = reason;
    }
    if (leftOut > 0)
        list.Message = std::to_string(leftOut) + " of " + std::to_string(items->size()) +
                       " items left out, the first: " + firstReason;
    // Ok even with items left out; Message then tells how many.
    list.Ok = true;
    return list;
}

} // namespace tobrel
