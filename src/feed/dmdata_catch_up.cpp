/*
 * Plans catch-up against the telegram list. The constructor derives the API origin and host.
 * ListUrl builds the list request, and Answered turns each list answer into a plan of pages to
 * follow and bodies to fetch. Items gathered over the pages of one catch-up build up in FPending,
 * made unique by id through FPendingIds, and are handed out oldest first once no further page is
 * to be asked. A missing list permission, a body refused with 401 or 403, or an unusable ApiUrl
 * switches the object off, after which Answered returns empty plans.
 */
#include "feed/dmdata_catch_up.h"

#include <algorithm>

#include "common/text_encoding.h"
#include "feed/dmdata_ticket.h"
#include "jma/dmdata_message.h"

namespace tobrel {

namespace {

// scheme://authority of url, and its host (lower case, without brackets or
// port); false when it is no such URL or names a user before "@".
bool SplitOrigin(std::string_view url, std::string& origin, std::string& host) {
    // separator == 0 rejects a URL that has no scheme before "://".
    const auto separator = url.find("://");
    if (separator == url.npos || separator == 0)
        return false;
    const std::size_t start = separator + 3;
    const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
    const std::string_view authority = url.substr(start, end - start);
    if (authority.empty() || authority.find('@') != authority.npos)
        return false;
    // A bracketed IPv6 literal keeps its colons; any other host has its port after ':' cut off.
    if (authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == authority.npos)
            return false;
        host = AsciiLower(authority.substr(1, close - 1));
    } else {
        host = AsciiLower(authority.substr(0, authority.find(':')));
    }
    origin = AsciiLower(url.substr(0, separator)) + "://" + std::string(authority);
    return !host.empty();
}

// Percent-encodes every byte except letters, digits and -._~, so a cursor token passes through the
// query unchanged; for example, "a+b/" gives "a%2Bb%2F".
std::string QueryValue(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 0x0F];
        }
    }
    return out;
}

// IPv6 hosts contain ':' and IPv4 hosts have only digits and dots; IsBodyUrl gives such hosts no
// site of their own.
bool IsAddress(std::string_view host) {
    return host.find(':') != host.npos ||
           host.find_first_not_of("0123456789.") == std::string_view::npos;
}

} // namespace

TDmdataCatchUp::TDmdataCatchUp(std::string apiUrl, std::vector<std::string> classifications,
                               bool test)
    : FClassifications(std::move(classifications)), FTest(test) {
    // An unusable ApiUrl turns catch-up off from the start; Notice recognises this case by the
    // "[DMData]" prefix of the reason.
    if (!SplitOrigin(apiUrl, FOrigin, FHost)) {
        FOff = true;
        FOffWhy = "[DMData] ApiUrl is not a URL";
    }
}

std::string TDmdataCatchUp::ListUrl() const {
    std::string url = FOrigin + "/v2/telegram?formatMode=json&limit=100";
    if (FTest)
        url += "&test=including";
    if (!FCursor.empty())
        url += "&cursorToken=" + QueryValue(FCursor);
    return url;
}

bool TDmdataCatchUp::IsBodyUrl(std::string_view url) const {
    std::string reason;
    std::string origin;
    std::string host;
    if (!IsAllowedFeedUrl(url, reason) || !SplitOrigin(url, origin, host))
        return false;
    if (host == FHost)
        return true;
    // Other hosts match when they end in the API host's part from its first dot, but only if the
    // API host has at least two dots. With api.dmdata.jp the site is ".dmdata.jp", so
    // data.api.dmdata.jp matches; for example.com only the exact name is allowed.
    const auto dot = FHost.find('.');
    if (IsAddress(FHost) || dot == std::string::npos ||
        std::count(FHost.begin(), FHost.end(), '.') < 2)
        return false;
    const std::string site = FHost.substr(dot); // ".dmdata.jp" of "api.dmdata.jp"
    return host.size() > site.size() &&
           host.compare(host.size() - site.size(), site.size(), site) == 0;
}

void TDmdataCatchUp::TurnOff(TPlan& plan, const std::string& why) {
    FOff = true;
    FOffWhy = why;
    // Pending items are dropped so that nothing half-gathered is fetched after catch-up is
    // switched off.
    FPending.clear();
    FPendingIds.clear();
    plan.TurnedOff = true;
    plan.Line = "catch-up after a gap is off for this run: " + why;
}

TDmdataCatchUp::TPlan
TDmdataCatchUp::Answered(const TTelegramList& list, TAsk ask,
                         const std::function<bool(std::string_view)>& seenLive) {
    TPlan plan;
    // Once off, every answer gives an empty plan.
    if (FOff)
        return plan;
    std::vector<std::string> notes;
    if (!list.Ok) {
        if (list.PermissionMissing) {
            TurnOff(plan, "telegram list: " + list.Message);
            return plan;
        }
        // A 400 while a cursor is held means the cursor itself is rejected; clearing it makes the
        // next ListUrl ask without one, and TryAgain asks for that request.
        if (list.Code == 400 && !FCursor.empty()) {
            // The cursor is refused (too old, or not the list's): a new one is
            // taken, and what was published meanwhile cannot be listed.
            FCursor.clear();
            notes.push_back(list.Message + ": the cursor was refused; a new one is taken and the "
                                           "telegrams since the last are not caught up");
            plan.TryAgain = true;
        } else {
            // Code 0 (no answer), 429 and 5xx count as passing trouble and are asked again; any
            // other failure is not.
            plan.TryAgain = list.Code == 0 || list.Code == 429 || list.Code >= 500;
            notes.push_back(list.Message + (plan.TryAgain ? ": asked again later" : ""));
        }
        // When a later page fails, what earlier pages gathered is kept and still handed out below;
        // any other failure discards it.
        if (ask == akMore && !FPending.empty())
            notes.push_back("the older pages are left out");
        else
            FPending.clear();
    } else {
        if (!list.Message.empty())
            notes.push_back(list.Message);
        // An answer to akCursor only keeps the new cursor; its items are never fetched.
        if (ask == akCursor) {
            FCursor = list.NextPooling;
            FPending.clear();
        } else {
            // A fresh catch-up replaces the cursor at once and restarts the page count, while
            // akMore pages keep the cursor and add to FPages.
            if (ask == akCatchUp) {
                FCursor = list.NextPooling;
                FPending.clear();
                FPendingIds.clear();
                FPages = 0;
            }
            ++FPages;
            std::size_t foreign = 0;
            for (const TTelegramListItem& item : list.Items) {
                const TDmdataHead& head = item.Head;
                // An item is taken only if its classification is one the feed takes and not eew.*,
                // its type is one IsReadDmdataType accepts, its format is JSON, and it is no test
                // unless tests are wanted; telegrams seen live or already pending are skipped.
                const bool wanted = std::find(FClassifications.begin(), FClassifications.end(),
                                              head.Classification) != FClassifications.end() &&
                                    head.Classification.rfind("eew.", 0) != 0 &&
                                    IsReadDmdataType(head.Type) && head.Format == "json" &&
                                    (FTest || !item.Test);
                if (!wanted || seenLive(head.Id) || FPendingIds.count(head.Id) != 0)
                    continue;
                // Items whose url IsBodyUrl refuses are counted for the log line, not fetched.
                if (!IsBodyUrl(item.Url)) {
                    ++foreign;
                    continue;
                }
                FPendingIds.insert(head.Id);
                FPending.push_back(item);
            }
            if (foreign > 0)
                notes.push_back(std::to_string(foreign) +
                                " telegrams left out: their url is not on the API's site");
            if (!list.NextToken.empty()) {
                // For example, with MaxPages 10 the answer to the tenth page sets FPages to 10, so
                // its NextToken is not followed and a note says the oldest are left out.
                if (FPages < MaxPages) {
                    plan.MoreUrl = FOrigin + "/v2/telegram?formatMode=json&limit=100" +
                                   (FTest ? "&test=including" : "") +
                                   "&cursorToken=" + QueryValue(list.NextToken);
                } else {
                    notes.push_back("more than " + std::to_string(MaxPages) +
                                    " pages: the oldest telegrams are left out");
                }
            }
        }
    }
    if (plan.MoreUrl.empty()) {
        // With no further page to ask, the gathered items are handed out reversed, oldest first as
        // TPlan::Fetch promises, and the pending state is cleared for the next catch-up.
        plan.Fetch.assign(FPending.rbegin(), FPending.rend());
        FPending.clear();
        FPendingIds.clear();
    }
    for (const std::string& note : notes)
        plan.Line += (plan.Line.empty() ? "telegram list: " : "; ") + note;
    return plan;
}

std::string TDmdataCatchUp::BodyRefused(int status) {
    const std::string head = "a listed telegram's body: ";
    // TurnOff fills a local plan here only for its Line, which becomes the returned text.
    if (status == 401 || status == 403) {
        TPlan plan;
        TurnOff(plan, head + "HTTP " + std::to_string(status) +
                          ": the API key may not fetch telegrams (telegram.data)");
        return plan.Line;
    }
    if (status == 0)
        return head + "no answer; left out";
    return head + "HTTP " + std::to_string(status) + "; left out";
}

std::string TDmdataCatchUp::Notice() const {
    if (!FOff)
        return {};
    // The "[DMData]" prefix marks the ApiUrl failure set in the constructor; every other reason
    // for being off concerns the key's permissions.
    if (FOffWhy.rfind("[DMData]", 0) == 0)
        return "[DMData] ApiUrl が URL ではないため、途切れた間の電文は取り戻しません";
    return "API キーに電文リスト（telegram.list）または電文本文（telegram.data）の権限がないため、"
           "途切れた間の電文は取り戻しません";
}

} // namespace tobrel
