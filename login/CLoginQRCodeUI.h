#pragma once

#include "login/SignOnSteps.h"
#include "platform/http/HttpTool.h"
#include "platform/ui/SkinView.h"

#include <QTimer>

#include <cstdint>
#include <string>

class QLabel;

// A QR-code sign-in panel (layout tag "LoginQRCodeUI", layout "Login_QRCodeUI"): fetches a code ticket and its
// picture from the sign-on service, shows the picture and polls every 3 seconds until the phone reports the
// code scanned, confirmed, cancelled or expired. Everything runs on the UI thread: replies are handed over
// and dropped unless they belong to the code now shown. While no code can be fetched (no network, no picture)
// the panel says so and asks again every second.
class CLoginQRCodeUI : public kelo::ui::SkinView
{
    Q_OBJECT
public:
    static constexpr int pollIntervalMs = 3000;
    static constexpr int retryIntervalMs = 1000;

    explicit CLoginQRCodeUI(QWidget *parent = nullptr);
    ~CLoginQRCodeUI() override;

    // The two tip lines; a rich one is one of the client's own texts with colour mark-up
    // ("<c #AARRGGBB>…</c>"). Shown once the panel is built (when first shown or started).
    void setTips(const QString &first, bool firstRich, const QString &second, bool secondRich);

    // Clears the code, runs and requests a code.
    void Start();
    // Stops polling, clears the code (so late replies are dropped) and cancels the outstanding poll.
    void Stop();

    bool isRunning() const { return m_running; }
    std::string codeTicket() const { return m_codeTicket; }
    bool isPollInFlight() const { return m_pollSeq != 0; }
    const QTimer &pollTimer() const { return m_pollTimer; }
    // One poll round now (public so that tests need not wait for the timer).
    void poll();

    // "<c #0035D48F>text</c>" as HTML (the colour's alpha byte first).
    static QString colourMarkup(const QString &text);

signals:
    void signedIn(const kelo::login::SignInRecord &record); // confirmed on the phone
    void scanFinished(const std::string &codeTicket, const std::string &avatarUrl); // scanned, not yet confirmed
    void loginCancelled(); // cancelled on the phone
    void codeTimeout(const std::string &codeTicket); // the code expired; a new one is on its way

protected:
    QString layoutName() const override { return QStringLiteral("Login_QRCodeUI"); }
    void initView() override;

private:
    struct Tip
    {
        QString text;
        bool rich = false;
    };

    void showTips();
    void requestCode();
    void onCodeReply(std::uint64_t generation, const kelo::http::HttpReply &reply);
    void loadPicture(const std::string &url);
    void onPollReply(std::uint64_t seq, const std::string &ticket, const kelo::http::HttpReply &reply);
    void clearPicture();
    // The code cannot be fetched: a message in place of the picture, and another request a second later.
    void showUnavailable();
    QString pictureFile() const;

    Tip m_tips[2];
    QLabel *m_picture = nullptr;
    QTimer m_pollTimer;
    QTimer m_retryTimer;
    bool m_running = false;
    std::string m_codeTicket;
    std::uint64_t m_generation = 0; // grows at every Start, Stop and code request
    std::uint64_t m_pollSeq = 0; // the poll in flight (0: none)
    std::uint64_t m_lastPollSeq = 0;
    kelo::http::RequestId m_pollRequest = 0;
};
