// Teams and name cards of the IM client.
#include "platform/im/ImClient.h"

#include "platform/im/ImTools.h"

#include "platform/base/Log.h"
#include "platform/base/Paths.h"

namespace kelo::im {

namespace {

// The delay after which member syncs fire when no queryAllMyTeams call has pulled them earlier.
constexpr auto kMemberSyncFallback = std::chrono::seconds(1);

// Keeps, in order, only the ids that pass Paths::isSafeId; these ids are later built into topic
// names.
std::vector<std::string> safeIds(const std::vector<std::string> &ids)
{
    std::vector<std::string> out;
    for (const std::string &id : ids) {
        if (Paths::isSafeId(QString::fromStdString(id)))
            out.push_back(id);
    }
    return out;
}

} // namespace

void ImClient::onTeamList(const std::string &payload)
{
    // The directory reports which teams were added and removed compared with the previous list.
    const TeamDirectory::ListChange change = m_teams.setTeamList(safeIds(codec::decodeTeamList(payload)));
    std::vector<std::string> subscribe, subscribeMsgs, unsubscribe;
    for (const std::string &id : change.added) {
        subscribe.push_back(m_topics.teamInfo(id));
        subscribeMsgs.push_back(m_topics.teamMsgs(id));
    }
    for (const std::string &id : change.removed) {
        unsubscribe.push_back(m_topics.teamInfo(id));
        unsubscribe.push_back(m_topics.teamMsgs(id));
        // Waiting member queries of a removed team get kResNotFound at once. std::exchange empties
        // the list before the calls, so a callback that queues a new query does not disturb this
        // loop.
        for (const TeamMembersCallback &query : std::exchange(m_memberQueries[id], {}))
            query(kResNotFound, id, {});
        m_memberQueries.erase(id);
    }
    int mid = 0;
    if (m_connection && !subscribe.empty()) {
        // Message topics go through subscribeMessages, and info topics are subscribed at QoS 1.
        subscribeMessages(subscribeMsgs);
        m_connection->subscribe(subscribe, 1, &mid);
    }
    if (m_connection && !unsubscribe.empty())
        m_connection->unsubscribe(unsubscribe, &mid);
    // The first list starts one timer of syncTimeout (3000 ms by default). If the records are
    // still incomplete when it fires, the sync is forced with what has arrived.
    if (!m_initialSyncDone && !m_syncTimer) {
        m_syncTimer = m_loop.postDelayed(m_config.syncTimeout, [this] {
            m_syncTimer = 0;
            KLOG_WARN << "team records incomplete; syncing with what arrived";
            checkInitialSync(true);
        });
    }
    // A list with no new teams may already be complete.
    checkInitialSync();
}

void ImClient::onTeamRecord(const std::string &teamId, const std::string &payload)
{
    // A record the directory does not take ends here, and waiting queries keep waiting.
    if (!m_teams.setRecord(teamId, payload))
        return;
    for (const TeamMembersCallback &query : std::exchange(m_memberQueries[teamId], {}))
        answerMemberQuery(teamId, query);
    m_memberQueries.erase(teamId);
    // After the initial sync, each new record is reported as a kTeamSyncMembers event for its
    // team.
    if (m_initialSyncDone && m_teams.hasRecord(teamId) && m_callbacks.teamEvent)
        m_callbacks.teamEvent(TeamEvent {kResSuccess, kTeamSyncMembers, teamId, {}});
    checkInitialSync();
}

void ImClient::checkInitialSync(bool force)
{
    // Runs to completion at most once, and needs a list. Without force it also needs every team's
    // record; force comes only from the sync timer.
    if (m_initialSyncDone || !m_teams.hasList() || (!force && !m_teams.isComplete()))
        return;
    m_initialSyncDone = true;
    if (m_syncTimer)
        m_loop.cancel(m_syncTimer);
    m_syncTimer = 0;
    if (m_callbacks.dataSync)
        m_callbacks.dataSync(kSyncTeamInfo, kResSuccess);
    // With no teams, only the team-info sync is reported.
    if (m_teams.ids().empty())
        return;
    // The member syncs follow the answer to the team query that the team-info sync usually makes, so the
    // receiver knows the team count before it counts the member syncs.
    m_memberSyncPending = true;
    // Member syncs fire after this 1 s fallback or after a queryAllMyTeams answer, whichever comes
    // first. m_memberSyncPending lets only the first one act.
    m_loop.postDelayed(kMemberSyncFallback, [this] { fireMemberSyncs(); });
}

void ImClient::fireMemberSyncs()
{
    if (!m_memberSyncPending)
        return;
    m_memberSyncPending = false;
    // One kSyncTeamUserList per team, so 3 teams give 3 calls after the single kSyncTeamInfo.
    for (const std::string &id : m_teams.ids()) {
        if (m_callbacks.dataSync)
            m_callbacks.dataSync(kSyncTeamUserList, kResSuccess);
        KLOG_DEBUG << "team members synced:[" << id << "]";
    }
}

void ImClient::onTeamEvent(const TeamEvent &event, const std::string &notificationId)
{
    // An event whose team id is unsafe is dropped without a notification.
    if (!Paths::isSafeId(QString::fromStdString(event.teamId)))
        return;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    // An event without a notification id gets a fresh one, so the log cannot recognise a repeat of
    // it.
    const std::string id = notificationId.empty() ? tools::uuid() : notificationId;
    const ImMessage notification = codec::notificationFor(event, now, id);
    // A refused insert is taken as the event having been handled already, so neither teamEvent nor
    // deliver runs.
    if (!m_log.isOpen() || !m_log.insert(notification)) {
        KLOG_DEBUG << "team event already handled:[" << id << "]";
        return;
    }
    if (m_callbacks.teamEvent)
        m_callbacks.teamEvent(event);
    deliver(notification);
}

void ImClient::queryAllMyTeams(AllTeamsCallback cb)
{
    m_loop.post([this, cb] {
        const std::vector<TeamInfo> teams = m_teams.teams();
        cb(int(teams.size()), teams);
        // Posted after the answer, so the member syncs reach the receiver after it has the team
        // count.
        if (m_memberSyncPending)
            m_loop.post([this] { fireMemberSyncs(); });
    });
}

bool ImClient::teamsSynced() const
{
    bool synced = false;
    m_loop.runAndWait([&] { synced = m_initialSyncDone; });
    return synced;
}

void ImClient::answerMemberQuery(const std::string &teamId, const TeamMembersCallback &cb)
{
    const auto record = m_teams.record(teamId);
    if (record)
        cb(kResSuccess, teamId, record->members);
    else
        cb(kResNotFound, teamId, {});
}

void ImClient::queryTeamMembers(const std::string &teamId, TeamMembersCallback cb)
{
    m_loop.post([this, teamId, cb] {
        // For a listed team with no record yet, the query waits. onTeamRecord may answer it
        // earlier; otherwise the timer answers it.
        if (m_teams.isListed(teamId) && !m_teams.hasRecord(teamId) && m_connection) {
            // The record of a team we just joined is on its way.
            m_memberQueries[teamId].push_back(cb);
            m_loop.postDelayed(m_config.syncTimeout, [this, teamId] {
                // A team still without a record is answered kResNotFound. A timer that finds its
                // queries already answered finds an empty list.
                for (const TeamMembersCallback &query : std::exchange(m_memberQueries[teamId], {}))
                    answerMemberQuery(teamId, query);
                m_memberQueries.erase(teamId);
            });
            return;
        }
        answerMemberQuery(teamId, cb);
    });
}

void ImClient::queryTeamInfo(const std::string &teamId, TeamInfoCallback cb)
{
    m_loop.post([this, teamId, cb] {
        const auto record = m_teams.record(teamId);
        if (record)
            cb(kResSuccess, record->info);
        else
            cb(kResNotFound, TeamInfo {teamId, {}, {}, {}, 0});
    });
}

// ---- name cards ----

void ImClient::onCard(const std::string &account, const std::string &payload)
{
    auto card = codec::decodeNameCard(payload);
    if (!card || !m_log.isOpen())
        return;
    // Whatever account the payload names is replaced by the topic's.
    card->account = account; // the owner is the topic's account
    // Read before the save, so the change check compares against the old card.
    const auto previous = m_log.card(account);
    m_log.saveCard(*card);
    // Every pending online request that asked for this account collects the card; a later card
    // overwrites an earlier one.
    for (auto &[mid, request] : m_cardRequests) {
        if (request.accounts.count(account))
            request.cards[account] = *card;
    }
    // Cards are compared in encoded form, and the first card for an account always counts as a
    // change.
    const bool changed = !previous || codec::encodeNameCard(*previous) != codec::encodeNameCard(*card);
    if (changed && m_callbacks.nameCardChanged)
        m_callbacks.nameCardChanged({*card});
}

void ImClient::getNameCards(const std::vector<std::string> &accounts, NameCardsCallback cb)
{
    m_loop.post([this, accounts, cb] {
        std::vector<NameCard> cards;
        for (const std::string &account : accounts) {
            // Accounts with no cached card, or a closed log, are skipped, so the answer may be
            // shorter than the request.
            if (auto card = m_log.isOpen() ? m_log.card(account) : std::nullopt)
                cards.push_back(*card);
        }
        cb(cards);
    });
}

void ImClient::getNameCardsOnline(const std::vector<std::string> &accounts, NameCardsCallback cb)
{
    m_loop.post([this, accounts, cb] {
        // Unsafe ids are dropped here and are also left out of the cache fallback.
        const std::vector<std::string> ids = safeIds(accounts);
        std::vector<std::string> topics;
        for (const std::string &id : ids)
            topics.push_back(m_topics.card(id));
        int subscribeMid = 0, fenceMid = 0;
        // The cards' retained records come back before the answer to an unsubscription sent after them.
        if (m_state != State::Online || topics.empty() || !m_connection->subscribe(topics, 0, &subscribeMid)
            || !m_connection->unsubscribe({m_topics.fence()}, &fenceMid)) {
            getNameCards(ids, cb);
            return;
        }
        m_cardTopics.insert(topics.begin(), topics.end());
        m_cardRequests[fenceMid] = CardRequest {{ids.begin(), ids.end()}, {}, cb};
        // Runs on the fence's answer or after ackTimeout and ignores the reason; either way it
        // answers with the cards collected, possibly none.
        m_tracker.track(fenceMid, m_config.ackTimeout, [this, fenceMid](int) {
            CardRequest request = std::move(m_cardRequests[fenceMid]);
            m_cardRequests.erase(fenceMid);
            std::vector<NameCard> cards;
            // Cards come out in account order of the map, not in request order.
            for (auto &[account, card] : request.cards)
                cards.push_back(card);
            request.cb(cards);
        });
    });
}

void ImClient::updateMyNameCard(NameCard card, CodeCallback cb)
{
    m_loop.post([this, card, cb]() mutable {
        // The card is always published as the signed-in account's.
        card.account = m_account;
        // Published retained on the account's own card topic. Not online, or a publish refused at
        // once, gives kResLocalError. Otherwise no answer gives kResTimeout, a reason below 0x80
        // gives success, and any other reason gives kResServerError, with no muted code.
        const bool sent = m_state == State::Online
            && 0 != publishTracked(m_topics.card(m_account), codec::encodeNameCard(card), true, [cb](int reason) {
                   if (cb)
                       cb(reason == PublishTracker::kNoAnswer ? kResTimeout
                              : reason < 0x80                  ? kResSuccess
                                                               : kResServerError);
               });
        if (!sent && cb)
            cb(kResLocalError);
    });
}

} // namespace kelo::im
