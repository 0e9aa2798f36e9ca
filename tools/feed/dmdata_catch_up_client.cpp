/*
 * Runs the catch-up over HTTP after every socket was down. Connected starts an ask of the telegram
 * list, and Listed hands each answer to the planner, which picks one of four paths: ask the next
 * page, retry later, stop, or fetch. FetchNext and Fetched then take the planned bodies one at a
 * time from FToFetch and hand each decoded telegram on. FBusy lets only one chain of asks and
 * fetches run at a time; a gap reported meanwhile waits in FGapAgain until Done replays it. FSeen
 * and FSeenOrder hold the data ids already seen, so a telegram that came live or was fetched once
 * is skipped.
 */
#include "dmdata_catch_up_client.h"

#include <utility>

#include "feed/dmdata_telegram_list.h"
#include "feed/dmdata_ticket.h"
#include "jma/dmdata_message.h"
#include "jma/server_text.h"

namespace tobrel {

// FAuthorization is built once from the key and sent with every list and body request.
TDmdataCatchUpClient::TDmdataCatchUpClient(const TFeedSettings& settings, bool test, TLog log,
                                           THand hand, std::function<void()> changed,
                                           QObject* parent)
    : QObject(parent), FSettings(settings), FLog(std::move(log)), FHand(std::move(hand)),
      FChanged(std::move(changed)), FPlanner(settings.ApiUrl, settings.Classifications, test),
      FFetch(new THttpFetch(this)), FAuthorization(BasicAuthorization(settings.ApiKey)) {
    FRetry.setSingleShot(true);
    connect(&FRetry, &QTimer::timeout, this, [this] {
        // The timer may fire after a new chain has begun or after the planner turned off; either
        // way this retry is dropped.
        if (FBusy || FPlanner.IsOff())
            return;
        // A retry repeats a cursor ask while no cursor is taken, and otherwise a catch-up from the
        // cursor.
        Ask(FPlanner.HasCursor() ? TDmdataCatchUp::akCatchUp : TDmdataCatchUp::akCursor,
            FPlanner.ListUrl());
    });
}

void TDmdataCatchUpClient::Connected(bool gap) {
    if (FPlanner.IsOff())
        return;
    // A gap while a chain runs is only remembered, so several gaps during one run lead to one more
    // catch-up, started by Done.
    if (FBusy) {
        FGapAgain = FGapAgain || gap;
        return;
    }
    // Without a cursor there is nothing to catch up from: it is taken now.
    if (!FPlanner.HasCursor()) {
        if (gap)
            Log("no cursor of the telegram list was taken before the gap; the telegrams of the "
                "gap are not caught up");
        // Each fresh chain starts with the whole retry budget; a reconnect with a cursor and no
        // gap asks nothing.
        FRetries = 0;
        Ask(TDmdataCatchUp::akCursor, FPlanner.ListUrl());
    } else if (gap) {
        FRetries = 0;
        Log("every socket was down: asking the telegram list what was published meanwhile");
        Ask(TDmdataCatchUp::akCatchUp, FPlanner.ListUrl());
    }
}

void TDmdataCatchUpClient::SeenLive(const std::string& dataId) {
    // Empty ids are ignored, and insert reports a duplicate by its second member being false, so
    // each id enters FSeenOrder once.
    if (dataId.empty() || !FSeen.insert(dataId).second)
        return;
    FSeenOrder.push_back(dataId);
    // Both containers hold the same ids; the 4097th id evicts the oldest from both, keeping at
    // most RememberedIds.
    if (FSeenOrder.size() > RememberedIds) {
        FSeen.erase(FSeenOrder.front());
        FSeenOrder.pop_front();
    }
}

void TDmdataCatchUpClient::Ask(TDmdataCatchUp::TAsk ask, const std::string& url) {
    FBusy = true;
    // A pending retry is stopped so that it cannot start a second ask over this one.
    FRetry.stop();
    FFetch->Get(
        url, FSettings.CAFile, MaxTelegramListBytes,
        [this, ask](const THttpFetch::TAnswer& answer) { Listed(answer, ask); }, FAuthorization);
}

void TDmdataCatchUpClient::Listed(const THttpFetch::TAnswer& answer, TDmdataCatchUp::TAsk ask) {
    // An answer that was cut off or never came reads as no answer.
    const TTelegramList list = ReadTelegramList(
        answer.Error.empty() || answer.Status != 200 ? answer.Status : 0, answer.Body);
    // An error after a 200 status means the body broke off partway; it is logged here, while other
    // errors keep their status for the list reader.
    if (!answer.Error.empty() && answer.Status == 200)
        Log("the telegram list: " + ServerTextForLog(answer.Error));
    const TDmdataCatchUp::TPlan plan = FPlanner.Answered(
        list, ask, [this](std::string_view id) { return FSeen.count(std::string(id)) != 0; });
    if (!plan.Line.empty())
        Log(ServerTextForLog(plan.Line));
    // When the planner turns off, the queue is dropped, the chain ends without Done, and FChanged
    // tells the owner.
    if (plan.TurnedOff) {
        FToFetch.clear();
        FBusy = false;
        FChanged();
        return;
    }
    // A further page keeps FBusy set and is asked before anything is fetched.
    if (!plan.MoreUrl.empty()) {
        Ask(TDmdataCatchUp::akMore, plan.MoreUrl);
        return;
    }
    // FBusy is cleared for the wait, so a Connected meanwhile may start its own ask; after
    // MaxRetries (3) retries, the plan is followed as it stands.
    if (plan.TryAgain && FRetries < MaxRetries) {
        ++FRetries;
        FBusy = false;
        FRetry.start(RetryMs);
        return;
    }
    // A cursor ask fetches nothing: it only sets the planner's cursor.
    if (ask == TDmdataCatchUp::akCursor) {
        if (FPlanner.HasCursor())
            Log("the telegram list's cursor is taken; a gap is caught up from here");
        Done();
        return;
    }
    if (!plan.Fetch.empty())
        Log(std::to_string(plan.Fetch.size()) + " telegrams published during the gap to fetch");
    FToFetch.assign(plan.Fetch.begin(), plan.Fetch.end());
    FFetchedCount = 0;
    FetchNext();
}

void TDmdataCatchUpClient::FetchNext() {
    // Ids are checked again at each step, since a socket may bring a planned telegram while
    // earlier bodies are still being fetched.
    while (!FToFetch.empty() && FSeen.count(FToFetch.front().Head.Id) != 0)
        FToFetch.pop_front(); // it came on a socket meanwhile
    if (FToFetch.empty()) {
        if (FFetchedCount > 0)
            Log(std::to_string(FFetchedCount) + " telegrams of the gap read");
        Done();
        return;
    }
    // The item is copied because pop_front destroys the front element.
    const TTelegramListItem item = FToFetch.front();
    FToFetch.pop_front();
    // The key goes only to the API's own site.
    if (!FPlanner.IsBodyUrl(item.Url)) {
        Log("a listed telegram's url is not on the API's site; left out");
        FetchNext();
        return;
    }
    // The next body is requested only from this answer's handler, so bodies go out one at a time
    // in the planned order.
    FFetch->Get(
        item.Url, FSettings.CAFile, MaxBodyBytes,
        [this, item](const THttpFetch::TAnswer& answer) { Fetched(item, answer); }, FAuthorization);
}

void TDmdataCatchUpClient::Fetched(const TTelegramListItem& item,
                                   const THttpFetch::TAnswer& answer) {
    if (!answer.Error.empty()) {
        // A 200 with an error is a broken body and is skipped; any other status goes to the
        // planner, which may turn catch-up off and drop the rest.
        if (answer.Status == 200) {
            Log("a listed telegram's body: " + ServerTextForLog(answer.Error) + "; left out");
        } else {
            Log(ServerTextForLog(FPlanner.BodyRefused(answer.Status)));
            if (FPlanner.IsOff()) {
                FToFetch.clear();
                FBusy = false;
                FChanged();
                return;
            }
        }
        FetchNext();
        return;
    }
    ++FFetchedCount;
    // The fetched id is marked seen, so the same telegram arriving later on a socket is not
    // fetched again in this or a later catch-up.
    SeenLive(item.Head.Id);
    FHand(ReadDmdataTelegram(item.Head, answer.Body));
    FetchNext();
}

void TDmdataCatchUpClient::Done() {
    FBusy = false;
    // exchange clears FGapAgain before Connected runs with FBusy already false, so a remembered
    // gap is replayed once.
    if (std::exchange(FGapAgain, false))
        Connected(true);
}

} // namespace tobrel
