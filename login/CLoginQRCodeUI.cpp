/*
 * Runs a QR-code sign-in panel. Start asks the sign-on service for a code ticket; the ticket's
 * picture is downloaded to a file and shown, and a repeating timer polls the service with the
 * ticket until the phone's answer becomes a signal. Two guards keep late replies out.
 * m_generation, raised by every Start, Stop and code request, tags code and picture replies. Poll
 * replies carry their own sequence number and ticket. A failed fetch shows a message and starts a
 * one-shot timer that requests a new code.
 */
#include "login/CLoginQRCodeUI.h"

#include "login/QrCodeLogic.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/UiThread.h"
#include "platform/im/ImClient.h"
#include "service/ServiceRequest.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>

using namespace kelo;

CLoginQRCodeUI::CLoginQRCodeUI(QWidget *parent)
    : SkinView(parent)
{
    // The poll timer repeats, while the retry timer fires once per failure, so a lasting failure
    // asks again once a second.
    m_pollTimer.setInterval(pollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &CLoginQRCodeUI::poll);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(retryIntervalMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &CLoginQRCodeUI::requestCode);
}

CLoginQRCodeUI::~CLoginQRCodeUI()
{
    // Cancels a poll still in flight and stops both timers before the panel goes.
    Stop();
}

void CLoginQRCodeUI::initView()
{
    m_picture = find<QLabel>(QStringLiteral("Lab_qrcode"));
    showTips();
}

QString CLoginQRCodeUI::colourMarkup(const QString &text)
{
    // the colour is AARRGGBB; the text around and inside the tags stays text
    static const QRegularExpression tag(
        QStringLiteral("&lt;c #[0-9A-Fa-f]{2}([0-9A-Fa-f]{6})&gt;(.*?)&lt;/c&gt;"));
    // Escaping first turns a literal '<' into "&lt;", which is why the pattern looks for escaped
    // tags. The first hex pair, the alpha byte, is dropped: "<c #0035D48F>A</c>" becomes A in a
    // span coloured #35D48F, and any other markup stays visible as text.
    return text.toHtmlEscaped().replace(tag, QStringLiteral("<span style=\"color:#\\1\">\\2</span>"));
}

void CLoginQRCodeUI::setTips(const QString &first, bool firstRich, const QString &second, bool secondRich)
{
    m_tips[0] = {first, firstRich};
    m_tips[1] = {second, secondRich};
    // Before the layout is built the labels do not exist; initView shows the stored tips then.
    if (isCreated())
        showTips();
}

void CLoginQRCodeUI::showTips()
{
    const auto set = [this](const char *name, const Tip &tip) {
        if (auto *label = find<QLabel>(QString::fromLatin1(name))) {
            label->setTextFormat(tip.rich ? Qt::RichText : Qt::PlainText);
            label->setText(tip.rich ? colourMarkup(tip.text) : tip.text);
        }
    };
    set("Lab_qrcode_tips1", m_tips[0]);
    set("Lab_qrcode_tips2", m_tips[1]);
}

void CLoginQRCodeUI::Start()
{
    create();
    m_codeTicket.clear();
    m_running = true;
    // Starting an active timer would restart its interval, so a second Start leaves the running
    // timer alone.
    if (!m_pollTimer.isActive())
        m_pollTimer.start();
    requestCode();
}

void CLoginQRCodeUI::Stop()
{
    m_running = false;
    m_codeTicket.clear();
    ++m_generation;
    m_pollTimer.stop();
    m_retryTimer.stop();
    // Only a poll still in flight has a request to cancel. Resetting both fields lets the next
    // poll go out at once.
    if (m_pollSeq != 0 && m_pollRequest != 0)
        service::cancel(m_pollRequest);
    m_pollSeq = 0;
    m_pollRequest = 0;
}

QString CLoginQRCodeUI::pictureFile() const
{
    return Paths::stateDir() + QStringLiteral("/qrcode/") + objectName() + QStringLiteral(".png");
}

void CLoginQRCodeUI::clearPicture()
{
    if (m_picture)
        m_picture->setPixmap(QPixmap());
}

void CLoginQRCodeUI::requestCode()
{
    if (!m_running)
        return;
    // The old file goes first, so a failed download can never show the previous code's picture.
    QFile::remove(pictureFile());
    if (m_picture && !m_picture->pixmap().isNull())
        clearPicture(); // an old code is never shown for a new one; a failure stays said while asking again
    m_codeTicket.clear();
    // Replies to an earlier request carry a smaller generation and are dropped in onCodeReply.
    const std::uint64_t generation = ++m_generation;
    // The reply may arrive after the panel is destroyed; the guarded pointer is then null and the
    // reply is ignored.
    QPointer<CLoginQRCodeUI> self(this);
    const std::string params = login::codeRequestParams(QDateTime::currentMSecsSinceEpoch());
    service::send(service::signOnCall("pc-thr/code-url", params, 10000, [self, generation](const http::HttpReply &reply) {
        postTo(self, [self, generation, reply] {
            if (self)
                self->onCodeReply(generation, reply);
        });
    }));
}

void CLoginQRCodeUI::onCodeReply(std::uint64_t generation, const http::HttpReply &reply)
{
    if (!m_running || generation != m_generation)
        return;
    const login::CodeOutcome outcome = login::routeCodeReply(reply);
    switch (outcome.kind) {
    case login::CodeOutcome::Kind::Code:
        // The stored ticket is what lets poll() send again.
        m_codeTicket = outcome.ticket;
        loadPicture(login::codePictureUrl(outcome.returnUrl, outcome.ticket, DeploySettings::current().signingKey()));
        break;
    case login::CodeOutcome::Kind::Refused:
        // A refusal shows the service's message and, unlike a transport failure, starts no retry.
        clearPicture();
        if (m_picture)
            m_picture->setText(outcome.message);
        break;
    case login::CodeOutcome::Kind::TransportFailure:
        KLOG_ERROR << "获取二维码失败";
        showUnavailable();
        break;
    }
}

void CLoginQRCodeUI::showUnavailable()
{
    clearPicture();
    if (m_picture)
        m_picture->setText(tr("二维码获取失败，请检查网络连接，正在重试…"));
    m_retryTimer.start();
}

void CLoginQRCodeUI::loadPicture(const std::string &url)
{
    const QString file = pictureFile();
    // Taken at the call, so if another code is requested before the download ends, the finished
    // download is ignored.
    const std::uint64_t generation = m_generation;
    QPointer<CLoginQRCodeUI> self(this);
    im::ImClient::instance().download(url, file.toStdString(), [self, generation, file](int code, const std::string &) {
        postTo(self, [self, generation, file, code] {
            if (!self || generation != self->m_generation)
                return;
            QPixmap picture;
            if (code == 200 && QFile::exists(file) && picture.load(file)) {
                KLOG_INFO << "加载二维码";
                if (self->m_picture) {
                    self->m_picture->setText(QString());
                    self->m_picture->setPixmap(picture);
                }
            } else {
                // A partial or broken file is removed so the next attempt starts from nothing.
                QFile::remove(file);
                self->showUnavailable(); // nothing to scan: say so and fetch another code
            }
        });
    });
}

void CLoginQRCodeUI::poll()
{
    // One poll at a time: with a timeout argument of 20000 against a 3-second timer, ticks that
    // come while a poll is out send nothing.
    if (!m_running || m_pollSeq != 0 || m_codeTicket.empty())
        return;
    // The sequence starts at 1 and only grows, so 0 can mean that no poll is in flight.
    const std::uint64_t seq = ++m_lastPollSeq;
    const std::string ticket = m_codeTicket;
    m_pollSeq = seq;
    QPointer<CLoginQRCodeUI> self(this);
    m_pollRequest = service::send(
        service::signOnCall("pc-thr/pc-lrs", login::pollParams(ticket), 20000, [self, seq, ticket](const http::HttpReply &reply) {
            postTo(self, [self, seq, ticket, reply] {
                if (self)
                    self->onPollReply(seq, ticket, reply);
            });
        }));
}

void CLoginQRCodeUI::onPollReply(std::uint64_t seq, const std::string &ticket, const http::HttpReply &reply)
{
    // Only the reply to the poll now marked in flight clears the mark. After Stop the mark is 0,
    // so an old reply changes nothing.
    if (seq == m_pollSeq) {
        m_pollSeq = 0;
        m_pollRequest = 0;
    }
    if (!m_running || ticket != m_codeTicket)
        return; // a reply for an older code
    const login::PollOutcome outcome = login::routePollReply(reply);
    switch (outcome.kind) {
    case login::PollOutcome::Kind::Confirmed:
        KLOG_INFO << "Send Message WM_GET_USER_CONFIG";
        // The panel keeps running after this; only Stop ends the polling.
        emit signedIn(outcome.record);
        break;
    case login::PollOutcome::Kind::Scanned:
        KLOG_INFO << "Send Message WM_QRCODE_SACN_FINISHED";
        emit scanFinished(ticket, outcome.avatarUrl);
        break;
    case login::PollOutcome::Kind::Expired:
        KLOG_INFO << "Send Message WM_QRCODE_TIMEOUT";
        emit codeTimeout(ticket);
        // The expired code is replaced. requestCode clears the ticket, so polling pauses until the
        // new ticket arrives.
        requestCode();
        break;
    case login::PollOutcome::Kind::Cancelled:
        KLOG_INFO << "Send Message WM_QRCODE_LOGIN_CANCEL";
        emit loginCancelled();
        break;
    case login::PollOutcome::Kind::Nothing:
        break;
    }
}
