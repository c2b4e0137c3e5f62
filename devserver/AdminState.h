#pragma once

#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelo::devserver {

// A fault injected on a path (exact, or a prefix of the request path).
struct Fault
{
    std::string path;
    int delayMs = 0;
    int status = 0;                  // 0: keep the handler's status
    std::int64_t truncateBody = -1;  // send only the first n bytes (Content-Length says n)
    std::int64_t dropAfterBytes = -1; // announce the full length, close the connection after n bytes
    std::string body;                // in place of the handler's body (same status and type), when not empty
    std::int64_t contentLength = 0;  // announce this length, send the body, then close the connection
    bool ignoreRange = false;        // answer a Range request with the whole file and 200
    std::int64_t bytesPerSecond = 0; // send each matching request's body at this rate (0: as fast as it goes)
    int times = 0;                   // how many requests it hits; 0 = until cleared
};

struct SmsMessage
{
    std::string mobile;
    std::string code;
    std::string purpose; // "login" or "bind"
    std::string account;
    std::int64_t time = 0;
};

// What the phone did with a QR code.
enum class QrState { Waiting, Scanned, Confirmed, Cancelled, Expired, Consumed };

struct QrCode
{
    QrState state = QrState::Waiting;
    std::string avatarUrl;
    std::string account; // who confirmed
    std::chrono::steady_clock::time_point created;
};

// A sign-in waiting for a further step (SMS code, mobile binding), by session id.
struct SignOnSession
{
    std::string account;
    std::string purpose; // "sms" or "bind"
};

// The changeable state behind the test controls: the request log, the faults, the SMS outbox, the QR codes
// and the sign-on steps in progress. Thread-safe.
class AdminState
{
public:
    void record(Json::Value request);
    Json::Value requests(const std::string &pathPrefix) const;

    void addFault(Fault fault);
    void clearFaults();
    // The fault for this request path, counting the hit; nothing when none applies.
    std::optional<Fault> takeFault(const std::string &path, const std::string &normalizedPath);

    void sendSms(SmsMessage message);
    Json::Value outbox() const;
    std::optional<SmsMessage> lastSms(const std::string &mobile) const;

    std::string newQrCode();
    // The code's state; `consume` (the poll) uses up a confirmation, which signs in once. Showing the
    // picture only looks.
    std::optional<QrCode> qrCode(const std::string &ticket, bool consume = false);
    std::string latestQrTicket() const;
    bool setQrState(const std::string &ticket, QrState state, const std::string &avatar, const std::string &account);

    std::string newSession(const std::string &account, const std::string &purpose);
    std::optional<SignOnSession> session(const std::string &id) const;
    std::string newValidation(const std::string &mobile); // validation ticket of a mobile number
    std::string validatedMobile(const std::string &ticket) const;
    void endValidation(const std::string &ticket);

    // Browser sessions the page opener starts: cookie value -> user id.
    std::string newWebSession(const std::string &userId);
    std::string webSessionUser(const std::string &cookie) const;

    void setServerVersion(const std::string &version);
    std::string serverVersion() const;

    void reset();

    std::chrono::seconds qrLifetime{180};

private:
    mutable std::mutex m_mutex;
    std::vector<Json::Value> m_requests;
    std::vector<std::pair<Fault, int>> m_faults; // the fault and its hits so far
    std::vector<SmsMessage> m_outbox;
    std::map<std::string, QrCode> m_qr;
    std::string m_latestQr;
    std::map<std::string, SignOnSession> m_sessions;
    std::map<std::string, std::string> m_validations;
    std::map<std::string, std::string> m_webSessions;
    std::string m_serverVersion;
};

} // namespace kelo::devserver
