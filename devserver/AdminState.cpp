/*
 * Holds the mutable state behind the dev server's test controls: request log, injected faults with
 * hit counts, SMS outbox, QR codes, sign-on sessions, mobile validations, browser sessions and the
 * published server version. Every method holds the one mutex for its whole body and returns
 * copies, so concurrent request handlers never see a half-made change. Tickets, session ids and
 * cookies come from the crypto helpers and are looked up in maps, where an unknown key yields
 * nullopt or an empty string. reset() clears the log, faults, outbox, QR codes and both sign-on
 * maps, but leaves the web sessions and the server version.
 */
#include "devserver/AdminState.h"

#include "devserver/Crypto.h"

#include <algorithm>

namespace kelo::devserver {

void AdminState::record(Json::Value request)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(request));
}

Json::Value AdminState::requests(const std::string &pathPrefix) const
{
    std::lock_guard lock(m_mutex);
    Json::Value list(Json::arrayValue);
    // With jsoncpp, a record without "path" reads as null and then as an empty string, which
    // matches only an empty prefix.
    for (const Json::Value &r : m_requests)
        if (r["path"].asString().starts_with(pathPrefix))
            list.append(r);
    return list;
}

void AdminState::addFault(Fault fault)
{
    std::lock_guard lock(m_mutex);
    // Only one fault per exact path is kept. Re-adding one replaces it and restarts its hit count
    // at 0.
    std::erase_if(m_faults, [&](const auto &f) { return f.first.path == fault.path; });
    m_faults.emplace_back(std::move(fault), 0);
}

void AdminState::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::optional<Fault> AdminState::takeFault(const std::string &path, const std::string &normalizedPath)
{
    std::lock_guard lock(m_mutex);
    // The longest matching path wins, so a fault on one file beats one on its folder.
    auto best = m_faults.end();
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        const std::string &p = it->first.path;
        // Either the raw or the normalised path may match. A tie in length keeps the fault added
        // first, because only a strictly longer path replaces it.
        if ((path.starts_with(p) || normalizedPath.starts_with(p))
            && (best == m_faults.end() || p.size() > best->first.path.size()))
            best = it;
    }
    if (best == m_faults.end())
        return std::nullopt;
    // The fault is copied before any erase, since erasing invalidates best.
    Fault fault = best->first;
    // With times = 2, the first hit counts 1 and keeps the fault, and the second counts 2 and
    // erases it, so exactly two requests see it. With times = 0 it stays until cleared.
    if (fault.times > 0 && ++best->second >= fault.times)
        m_faults.erase(best);
    return fault;
}

void AdminState::sendSms(SmsMessage message)
{
    std::lock_guard lock(m_mutex);
    m_outbox.push_back(std::move(message));
}

Json::Value AdminState::outbox() const
{
    std::lock_guard lock(m_mutex);
    Json::Value list(Json::arrayValue);
    for (const SmsMessage &m : m_outbox) {
        Json::Value item;
        item["mobile"] = m.mobile;
        item["code"] = m.code;
        item["purpose"] = m.purpose;
        item["account"] = m.account;
        item["time"] = Json::Int64(m.time);
        // The message text embeds the code, matching what a phone would receive.
        item["text"] = "【青禾课堂】您的验证码是" + m.code + "，5分钟内有效。";
        list.append(item);
    }
    return list;
}

std::optional<SmsMessage> AdminState::lastSms(const std::string &mobile) const
{
    std::lock_guard lock(m_mutex);
    // Searches from the end, so the newest message to that number wins.
    for (auto it = m_outbox.rbegin(); it != m_outbox.rend(); ++it)
        if (it->mobile == mobile)
            return *it;
    return std::nullopt;
}

std::string AdminState::newQrCode()
{
    std::lock_guard lock(m_mutex);
    const std::string ticket = crypto::token("QR", 12);
    m_qr[ticket] = QrCode{QrState::Waiting, {}, {}, std::chrono::steady_clock::now()};
    // Recorded so admin controls without a ticket can act on the newest code.
    m_latestQr = ticket;
    return ticket;
}

std::optional<QrCode> AdminState::qrCode(const std::string &ticket, bool consume)
{
    std::lock_guard lock(m_mutex);
    auto it = m_qr.find(ticket);
    if (it == m_qr.end())
        return std::nullopt;
    QrCode &code = it->second;
    const bool open = code.state == QrState::Waiting || code.state == QrState::Scanned;
    // Expiry is applied lazily when the code is read. A code still waiting 181 s after creation,
    // with the default 180 s lifetime, becomes Expired and stays so. Confirmed codes never expire
    // this way.
    if (open && std::chrono::steady_clock::now() - code.created > qrLifetime)
        code.state = QrState::Expired;
    // The copy is taken before consuming, so the consuming poll sees Confirmed once and later
    // reads see Consumed.
    QrCode copy = code;
    if (consume && code.state == QrState::Confirmed)
        code.state = QrState::Consumed; // a confirmation signs in once
    return copy;
}

std::string AdminState::latestQrTicket() const
{
    std::lock_guard lock(m_mutex);
    return m_latestQr;
}

bool AdminState::setQrState(const std::string &ticket, QrState state, const std::string &avatar, const std::string &account)
{
    std::lock_guard lock(m_mutex);
    auto it = m_qr.find(ticket);
    if (it == m_qr.end())
        return false;
    // Any state may be set from any other; no transition is checked.
    it->second.state = state;
    // An empty avatar or account keeps the value already stored.
    if (!avatar.empty())
        it->second.avatarUrl = avatar;
    if (!account.empty())
        it->second.account = account;
    return true;
}

std::string AdminState::newSession(const std::string &account, const std::string &purpose)
{
    std::lock_guard lock(m_mutex);
    const std::string id = crypto::token("S", 12);
    m_sessions[id] = SignOnSession{account, purpose};
    return id;
}

std::optional<SignOnSession> AdminState::session(const std::string &id) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return std::nullopt;
    return it->second;
}

std::string AdminState::newValidation(const std::string &mobile)
{
    std::lock_guard lock(m_mutex);
    const std::string ticket = crypto::token("V", 12);
    m_validations[ticket] = mobile;
    return ticket;
}

std::string AdminState::validatedMobile(const std::string &ticket) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_validations.find(ticket);
    // An unknown ticket yields an empty string, which callers must treat as not validated.
    return it == m_validations.end() ? std::string() : it->second;
}

void AdminState::endValidation(const std::string &ticket)
{
    std::lock_guard lock(m_mutex);
    // Erasing an unknown ticket has no effect.
    m_validations.erase(ticket);
}

std::string AdminState::newWebSession(const std::string &userId)
{
    std::lock_guard lock(m_mutex);
    const std::string cookie = crypto::randomHex(16);
    m_webSessions[cookie] = userId;
    return cookie;
}

std::string AdminState::webSessionUser(const std::string &cookie) const
{
    std::lock_guard lock(m_mutex);
    // An unknown cookie yields an empty user id.
    auto it = m_webSessions.find(cookie);
    return it == m_webSessions.end() ? std::string() : it->second;
}

void AdminState::setServerVersion(const std::string &version)
{
    std::lock_guard lock(m_mutex);
    m_serverVersion = version;
}

std::string AdminState::serverVersion() const
{
    std::lock_guard lock(m_mutex);
    return m_serverVersion;
}

void AdminState::reset()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
    m_faults.clear();
    m_outbox.clear();
    m_qr.clear();
    m_latestQr.clear();
    m_sessions.clear();
    m_validations.clear();
}

} // namespace kelo::devserver
