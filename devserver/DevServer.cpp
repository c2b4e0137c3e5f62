/*
 * Runs the development HTTP server and its startup sequence. The startup prepares the state
 * folder, binds a port, takes the base URL from the bound port, generates the demo data, publishes
 * an update, starts IM and registers the routes. It then listens on a background thread. The base
 * URL must be set before the demo data and the update are made, because both build addresses from
 * it. Every GET, POST, PUT and DELETE goes to handle, which checks the peer on admin paths, merges
 * query and form parameters, records the request, takes any pending fault, dispatches through the
 * router and then applies that fault.
 */
#include "devserver/DevServer.h"

#include "devserver/DemoData.h"
#include "devserver/Reply.h"
#include "devserver/Routes.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"

#include <QSettings>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace kelo::devserver {

namespace {

// Matches IPv4 127.x, IPv6 ::1 and IPv4-mapped ::ffff:127.x, all by text prefix or equality.
bool isLoopback(const std::string &address)
{
    return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

// Returns the raw text after the first '?', undecoded, or "" when there is none: "/a?x=1&y=2"
// gives "x=1&y=2".
std::string rawQuery(const std::string &target)
{
    const size_t q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

// A non-empty body counts as a form when Content-Type is absent or mentions x-www-form-urlencoded,
// so JSON bodies are never merged into the parameters.
bool isFormBody(const httplib::Request &req)
{
    const std::string type = req.get_header_value("Content-Type");
    return !req.body.empty() && (type.empty() || type.find("x-www-form-urlencoded") != std::string::npos);
}

Json::Value requestRecord(const httplib::Request &req, const std::string &query)
{
    Json::Value r;
    r["method"] = req.method;
    r["path"] = req.path;
    r["query"] = query;
    r["headers"] = Json::Value(Json::objectValue);
    for (const auto &[name, value] : req.headers)
        r["headers"][name] = value;
    // A body holding a NUL byte or longer than 65536 bytes is replaced by a size note: a
    // 70000-byte text body is recorded as "70000 bytes of binary data".
    const bool binary = req.body.find('\0') != std::string::npos || req.body.size() > 65536;
    if (binary) {
        std::string note = std::to_string(req.body.size());
        note += " bytes of binary data";
        r["body"] = note;
    } else {
        r["body"] = req.body;
    }
    return r;
}

// Sends `announced` as the Content-Length but only the first `cut` bytes of the body, then closes the
// connection.
void sendCut(httplib::Response &res, std::size_t announced, std::size_t cut)
{
    // The body moves into a shared_ptr so the provider lambda keeps it alive after the handler
    // returns. With a 100-byte body, announced 200 and cut 100, the client gets Content-Length 200
    // but only 100 bytes before the provider returns false.
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    cut = std::min({body->size(), cut, announced});
    const std::string type = res.get_header_value("Content-Type");
    // Each call writes everything from offset up to cut. Returning false once offset reaches cut
    // ends the response short of the announced length.
    res.set_content_provider(announced, type, [body, cut](size_t offset, size_t, httplib::DataSink &sink) {
        if (offset >= cut)
            return false;
        return sink.write(body->data() + offset, cut - offset);
    });
}

// Faults on a body the handler gave as text (files apply theirs while they are served).
void applyFault(const Fault &fault, httplib::Response &res)
{
    // Status and body replacement come first, then truncation. A contentLength fault takes
    // precedence over dropAfterBytes. An empty body leaves the response unchanged from there on.
    if (fault.status)
        res.status = fault.status;
    if (!fault.body.empty())
        res.body = fault.body;
    if (res.body.empty())
        return;
    if (fault.truncateBody >= 0 && size_t(fault.truncateBody) < res.body.size())
        res.body.resize(size_t(fault.truncateBody));
    if (fault.contentLength > 0)
        sendCut(res, size_t(fault.contentLength), res.body.size());
    else if (fault.dropAfterBytes >= 0)
        sendCut(res, res.body.size(), size_t(fault.dropAfterBytes));
}

} // namespace

DevServer::DevServer(ServerOptions options)
    : m_ctx(options)
    , m_http(std::make_unique<httplib::Server>())
{
}

DevServer::~DevServer()
{
    stop();
}

int DevServer::brokerPort() const
{
    // Reports 0 when IM is missing or not running, and that value is written into the client ini.
    return m_ctx.im && m_ctx.im->running() ? m_ctx.im->port() : 0;
}

bool DevServer::prepareState(std::string *error)
{
    std::error_code ec;
    // The error_code overload reports failure without throwing, and a folder that already exists
    // is not an error.
    std::filesystem::create_directories(m_ctx.options.stateDir, ec);
    if (ec) {
        *error = "cannot create the state folder " + m_ctx.options.stateDir;
        return false;
    }
    // The steps short-circuit: the signing key and files are not touched if the database fails to
    // open, and the failing step fills error.
    return m_ctx.store.open(m_ctx.options.stateDir + "/devserver.db", error)
        && m_ctx.updateKey.loadOrCreate(m_ctx.options.stateDir + "/update-signing-key.pem", error)
        && m_ctx.files.prepare(m_ctx.options.bigFiles, error);
}

void DevServer::loadDemoData()
{
    const auto started = std::chrono::steady_clock::now();
    resetDemoUsers(m_ctx);
    // Documents are generated relative to the current time, so each start gets a fresh schedule.
    // The ticket for "10001" expired an hour earlier (now - 3600).
    m_ctx.store.replaceDocuments(demo::documents(m_ctx.base, std::time(nullptr), m_ctx.options.benchCourses));
    m_ctx.store.putTicket(demo::kExpiredTicket, "10001", std::time(nullptr) - 3600);
    m_demoMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    KLOG_INFO << "demo data generated in " << m_demoMs << " ms";
}

bool DevServer::startIm(std::string *error)
{
    // If makeBrokerIm returns nothing, the fallback below installs NoIm, so m_ctx.im is never null
    // after this. IM is provisioned only once start succeeds.
    if (m_ctx.options.withBroker)
        m_ctx.im = makeBrokerIm(m_ctx.options.host, m_ctx.options.brokerPort, m_ctx.options.stateDir + "/broker");
    if (!m_ctx.im) {
        if (m_ctx.options.withBroker)
            KLOG_WARN << "built without the broker library: running without IM";
        m_ctx.im = std::make_unique<NoIm>();
    }
    if (!m_ctx.im->start(error))
        return false;
    provisionIm(m_ctx);
    return true;
}

bool DevServer::start(std::string *error)
{
    if (!prepareState(error))
        return false;
    // Each request holds one of the 80 pool threads for its whole run, including any fault delay
    // it sleeps through.
    m_http->new_task_queue = [] { return new httplib::ThreadPool(80); };
    m_http->set_tcp_nodelay(true);
    // Port 0 asks the OS for a free port. A failed explicit bind becomes -1, so the check below
    // catches both cases.
    m_port = m_ctx.options.port == 0 ? m_http->bind_to_any_port(m_ctx.options.host)
                                     : (m_http->bind_to_port(m_ctx.options.host, m_ctx.options.port) ? m_ctx.options.port : -1);
    if (m_port <= 0) {
        *error = "cannot listen on " + m_ctx.options.host + ":" + std::to_string(m_ctx.options.port);
        return false;
    }
    m_ctx.base = "http://" + m_ctx.options.host + ":" + std::to_string(m_port);
    loadDemoData();
    if (!publishUpdate(m_ctx, m_ctx.options.serverVersion)) {
        *error = "cannot write the installer";
        return false;
    }
    if (!startIm(error))
        return false;
    registerSignOn(m_router, m_ctx);
    registerClientApi(m_router, m_ctx);
    registerFiles(m_router, m_ctx);
    registerWeb(m_router, m_ctx);
    registerAdmin(m_router, m_ctx);
    // Every path is routed to handle. The real routing happens in m_router.
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); };
    m_http->Get(".*", handler);
    m_http->Post(".*", handler);
    m_http->Put(".*", handler);
    m_http->Delete(".*", handler);
    // A request with neither Content-Length nor chunked coding has no body; the library would read one until
    // the peer closes (and answer 400 when it does not), so such a request is answered before that.
    m_http->set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        const bool bodyExpected = req.method == "POST" || req.method == "PUT" || req.method == "DELETE";
        if (!bodyExpected || req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))
            return httplib::Server::HandlerResponse::Unhandled;
        handle(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    // listen_after_bind blocks, so it runs on m_thread, and start returns as soon as the port is
    // bound.
    m_thread = std::thread([this] { m_http->listen_after_bind(); });
    return true;
}

void DevServer::stop()
{
    // The thread is joinable only after a successful start, which makes stop harmless to repeat
    // from the destructor.
    if (m_thread.joinable()) {
        m_http->stop();
        m_thread.join();
    }
    if (m_ctx.im)
        m_ctx.im->stop();
}

void DevServer::handle(const httplib::Request &req, httplib::Response &res)
{
    // Admin requests are neither recorded nor given faults, so the test controls stay reachable
    // while faults are installed.
    const bool admin = req.path.starts_with("/__admin/");
    if (admin && !isLoopback(req.remote_addr)) {
        reply::json(res, Json::Value("test controls answer loopback peers only"), 403);
        return;
    }
    Call call{req, normalizePath(req.path), rawQuery(req.target), sign::parseQuery(rawQuery(req.target)), std::nullopt};
    if (isFormBody(req)) {
        // Form parameters are added after the query parameters.
        const sign::Params form = sign::parseQuery(req.body);
        for (const auto &[k, v] : form.pairs())
            call.params.add(k, v);
    }
    if (!admin) {
        m_ctx.admin.record(requestRecord(req, call.query));
        call.fault = m_ctx.admin.takeFault(req.path, call.path);
    }
    // The delay runs before dispatch, so it applies even to paths that end in 404.
    if (call.fault && call.fault->delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(call.fault->delayMs));
    if (const Handler *h = m_router.find(call.path))
        (*h)(call, res);
    else
        reply::json(res, Json::Value("not found"), 404);
    // The fault is applied after the handler has filled the response, whatever route served it.
    if (call.fault)
        applyFault(*call.fault, res);
    KLOG_DEBUG << req.method << " " << req.path << " " << res.status;
}

bool DevServer::writeClientDeploy(const std::string &path, std::string *error) const
{
    const std::string b = m_ctx.base;
    QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
    // Clearing first leaves only these keys in the file. sync flushes the file, and status reports
    // a failed write.
    ini.clear();
    const std::pair<const char *, std::string> values[] = {
        {"hosts/clientApi", b + "/NPcClient/"},
        {"hosts/signOn", b + "/sso/"},
        {"hosts/registerPage", b + "/sso/g-p/web/register"},
        {"hosts/passwordPage", b + "/sso/g-p/web/changeAll"},
        {"hosts/replayDomain", b + "/replay/"},
        {"hosts/home", b + "/home/"},
        {"hosts/help", b + "/help/"},
        {"hosts/allCourse", b + "/allcourse/"},
        {"hosts/videoPlay", b + "/vp/"},
        {"security/signingKey", m_ctx.options.signingKey},
        {"security/dbPassphrase", m_ctx.options.dbPassphrase},
        {"security/updatePublicKey", crypto::base64(m_ctx.updateKey.publicKeyRaw())},
        {"im/brokerHost", m_ctx.options.host},
        {"im/brokerPort", std::to_string(brokerPort())},
        {"im/fileStore", b + "/im/"},
    };
    for (const auto &[key, value] : values)
        ini.setValue(QString::fromLatin1(key), QString::fromStdString(value));
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace kelo::devserver
