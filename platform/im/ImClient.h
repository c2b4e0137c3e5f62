#pragma once

#include "platform/im/EventLoop.h"
#include "platform/im/FileTransfer.h"
#include "platform/im/ImTypes.h"
#include "platform/im/MessageCodec.h"
#include "platform/im/MqttConnection.h"
#include "platform/im/MsgExtendStore.h"
#include "platform/im/MsgLogStore.h"
#include "platform/im/PublishTracker.h"
#include "platform/im/TeamDirectory.h"
#include "platform/im/Topics.h"

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kelo::im {

struct ImConfig
{
    std::string brokerHost;   // empty: the deployment settings' "im/brokerHost"
    int brokerPort = 0;       // 0: the deployment settings' "im/brokerPort"
    std::string fileStoreUrl; // empty: the deployment settings' "im/fileStore"; uploads go to <url>attachments
    std::string dataRoot;     // empty: Paths::imDataRoot() (".../KeloDataApp/")
    int clientType = kClientTypePc;
    std::chrono::milliseconds ackTimeout {10000};
    std::chrono::milliseconds loginTimeout {15000};
    std::chrono::milliseconds syncTimeout {3000}; // waiting for team records before the sync callbacks
    int reconnectMinSeconds = 1;
    int reconnectMaxSeconds = 30;
};

// The IM client: sign-in, connection events and kick-out, messages, teams, name cards, the message log and
// attachments, over MQTT v5. Every operation may be called from any thread; it is carried out on the layer's
// own thread, where every callback runs as well (hand results to the UI thread with kelo::postTo).
class ImClient
{
public:
    ImClient();
    ~ImClient();
    ImClient(const ImClient &) = delete;
    ImClient &operator=(const ImClient &) = delete;

    // The process-wide client of the application.
    static ImClient &instance();

    // The sender of service messages that name none.
    static constexpr const char *kServiceAccount = "kelo-service";

    // The data folder name must be "KeloDataApp"; the folders follow Paths unless the configuration names a root.
    bool init(const std::string &appDataFolderName, const ImConfig &config = {});
    void cleanup(); // signs out and stops every transfer

    // Registrations (one handler each; a new one replaces the old).
    void regAutoReloginCb(LoginCallback cb);
    void regKickoutCb(KickoutCallback cb);
    void regDisconnectCb(DisconnectCallback cb);
    void regReceiveCb(ReceiveCallback cb);
    void regReceiveMsgsCb(ReceiveBatchCallback cb); // what arrived while offline, after a sign-in or reconnection
    void regAckCb(AckCallback cb);
    void regNameCardChangedCb(NameCardsCallback cb);
    void regTeamEventCb(TeamEventCallback cb);
    void regDataSyncCb(DataSyncCallback cb);
    void regMediaReadyCb(MediaReadyCallback cb); // a received picture or voice file is on disk

    // Sign-in: the callback reports the steps and ends with 200 at kStepLogin, 302 (refused credentials) or
    // 403 (anything else).
    void login(const std::string &appKey, const std::string &account, const std::string &token, LoginCallback cb);
    void logout(LogoutCallback cb);
    // The proxy settings changed (platform/http/Proxy.h): a connection that is up, or coming back, is opened
    // again along the new route; the reconnection is reported like any other (autoRelogin).
    void reconnectForProxy();
    std::string account() const;
    std::string userDataDir() const; // the signed-in account's data folder, "" when signed out

    // Messages. The acknowledgement callback reports 200, 802 (muted), 408 (no answer in time) or another code.
    // Picture, voice and file messages with a local path are uploaded first (progress while uploading).
    void sendMsg(ImMessage msg, ProgressCallback progress = {});
    void stopSendMsg(const std::string &clientMsgId);

    // Teams.
    void queryAllMyTeams(AllTeamsCallback cb);
    // Whether the signed-in account's team list has arrived (the first team sync): before it, no team
    // does not yet mean that the account has none.
    bool teamsSynced() const;
    void queryTeamMembers(const std::string &teamId, TeamMembersCallback cb);
    void queryTeamInfo(const std::string &teamId, TeamInfoCallback cb);

    // Name cards: the local cache, the service's current ones, and my own.
    void getNameCards(const std::vector<std::string> &accounts, NameCardsCallback cb);
    void getNameCardsOnline(const std::vector<std::string> &accounts, NameCardsCallback cb);
    void updateMyNameCard(NameCard card, CodeCallback cb);

    // Message log of the signed-in account.
    void queryMsg(const std::string &sessionId, SessionType type, int limit, std::int64_t anchorTime,
                  MsgPageCallback cb, const std::string &anchorMsgId = {});
    // The conversation's text messages holding `keyword`, newest first (at most `limit`).
    void searchMsg(const std::string &sessionId, SessionType type, const std::string &keyword, int limit,
                   MsgPageCallback cb);
    void updateLocalExt(const std::string &clientMsgId, const std::string &localExt, CodeCallback cb = {});
    void setSubStatus(const std::string &clientMsgId, int subStatus, CodeCallback cb = {});
    void markSessionRead(const std::string &sessionId, SessionType type, CodeCallback cb = {});
    // The unread chat messages of every conversation (the badges after a sign-in).
    void queryUnreadCounts(UnreadCountsCallback cb);
    MsgExtendStore &msgExtend() { return m_extend; } // "msg_extend.db", open while signed in

    // Attachments and other files of the service.
    void download(const std::string &url, const std::string &targetPath, DownloadCallback cb,
                  ProgressCallback progress = {});
    void downloadMedia(const ImMessage &msg, const std::string &targetPath, ProgressCallback progress,
                       DownloadCallback cb);
    void stopDownloadMedia(const std::string &clientMsgId);

private:
    enum class State { Idle, LoggingIn, Online, Reconnecting, Kicked };
    struct Callbacks
    {
        LoginCallback autoRelogin;
        KickoutCallback kickout;
        DisconnectCallback disconnect;
        ReceiveCallback receive;
        ReceiveBatchCallback receiveBatch;
        AckCallback ack;
        NameCardsCallback nameCardChanged;
        TeamEventCallback teamEvent;
        DataSyncCallback dataSync;
        MediaReadyCallback mediaReady;
    };
    struct CardRequest
    {
        std::set<std::string> accounts;
        std::map<std::string, NameCard> cards;
        NameCardsCallback cb;
    };

    template<typename Member, typename Value>
    void setCallback(Member member, Value value);

    // Connection (IM thread).
    MqttConnection::Events connectionEvents();
    bool openConnection(const std::string &token); // false: the broker (or the proxy) cannot be reached
    void closeConnection();
    void onConnected(int reason);
    void onDisconnected(int reason);
    void onMessage(const std::string &topic, const std::string &payload, bool retained);
    void publishMarker();
    void subscribeAll();
    void finishLogin(int code, int step);
    void becomeOnline();
    void kickedOut(int reason);
    std::vector<std::string> baseTopics() const;

    // Receiving (IM thread).
    void onSessionMarker(const std::string &payload);
    void onServiceCommand(const std::string &payload);
    ImMessage fromServiceChannel(ImMessage msg) const;
    void acceptMessage(ImMessage msg);
    void acceptOwnCopy(ImMessage msg);
    void deliver(const ImMessage &msg);
    void flushBatch();
    void fetchMedia(ImMessage &msg);

    // Teams and name cards (IM thread).
    void onTeamList(const std::string &payload);
    void onTeamRecord(const std::string &teamId, const std::string &payload);
    void onTeamEvent(const TeamEvent &event, const std::string &notificationId);
    void checkInitialSync(bool force = false);
    void fireMemberSyncs();
    void answerMemberQuery(const std::string &teamId, const TeamMembersCallback &cb);
    void onCard(const std::string &account, const std::string &payload);

    // Sending (IM thread).
    void startSend(ImMessage msg, ProgressCallback progress);
    void uploadThenPublish(ImMessage msg, ProgressCallback progress);
    void publishMessage(const ImMessage &msg);
    void publishHeld();
    void finishSend(const ImMessage &msg, int code);
    // The packet id, or 0 when libmosquitto refused at once.
    int publishTracked(const std::string &topic, const std::string &payload, bool retained,
                       PublishTracker::Handler handler, bool *notConnected = nullptr);
    void holdMessage(const ImMessage &msg);
    bool subscribeMessages(const std::vector<std::string> &topics);
    void onLateAck(int mid, int reason);

    FileTransfer::Progress loopProgress(ProgressCallback progress); // hands progress to the IM thread
    std::string newFilePath(const char *folder, const std::string &clientMsgId, const std::string &wireName) const;
    bool isSignedIn() const { return m_state != State::Idle && m_state != State::Kicked; }

    ImConfig m_config;
    mutable EventLoop m_loop; // declared before everything that posts to it
    PublishTracker m_tracker {m_loop};
    std::unique_ptr<FileTransfer> m_transfers = std::make_unique<FileTransfer>();
    std::unique_ptr<MqttConnection> m_connection;
    std::uint64_t m_generation = 0; // events of a closed connection are dropped
    Callbacks m_callbacks;

    State m_state = State::Idle;
    std::string m_appKey;
    std::string m_account;
    std::string m_authorization; // for uploads: the IM credentials, kept in memory only
    std::string m_token; // for a connection opened again, kept in memory only
    std::string m_instanceId;
    std::string m_sessionId; // new at every sign-in: two copies of one installation tell each other apart
    std::string m_dataDir;
    Topics m_topics;
    LoginCallback m_loginCb;
    EventLoop::TimerId m_loginTimer = 0;
    bool m_markerAcked = false;
    std::vector<ImMessage> m_batch;

    MsgLogStore m_log;
    MsgExtendStore m_extend;

    TeamDirectory m_teams;
    bool m_initialSyncDone = false;
    bool m_memberSyncPending = false;
    EventLoop::TimerId m_syncTimer = 0;
    std::map<std::string, std::vector<TeamMembersCallback>> m_memberQueries; // waiting for a team's record

    std::set<std::string> m_cardTopics;
    std::map<int, CardRequest> m_cardRequests; // by the fence's packet id

    struct HeldMessage
    {
        ImMessage msg;
        EventLoop::TimerId timer = 0;
    };
    std::map<std::string, HeldMessage> m_held; // sent while the connection is down, by client message id
    std::map<int, std::string> m_unanswered;   // packet id → client message id of a send reported as 408
    std::map<std::string, FileTransfer::Id> m_uploads;   // client message id → upload
    std::map<std::string, FileTransfer::Id> m_downloads; // client message id → download
};

} // namespace kelo::im
