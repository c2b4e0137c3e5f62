/*
 * Show builds the instalment notice on the stack and runs it modally. While it runs, a guarded
 * global pointer lets other code reach it, and the pointer turns null once the notice is
 * destroyed. setContent loads the layout, keeps the pay URL, and centres every block of the
 * message.
 */
#include "learning/CMessageClassExpired.h"

#include "platform/base/Log.h"
#include "service/CSessionManager.h"

#include <QPointer>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace {
QPointer<CMessageClassExpired> g_current;
}

CMessageClassExpired::CMessageClassExpired(QWidget *owner)
    : SkinWindow(owner)
{
    setKind(Kind::Tool);
}

CMessageClassExpired::~CMessageClassExpired() = default;

int CMessageClassExpired::Show(const QString &message, const QString &payUrl)
{
    KLOG_INFO << "isVisible:[" << message << "] content:[" << payUrl << "] ";
    CMessageClassExpired notice;
    notice.setContent(message, payUrl);
    // This is set before exec, so current() returns the notice for its whole modal run. It reads
    // null again once Show returns and the local notice is destroyed.
    g_current = &notice;
    return notice.exec();
}

CMessageClassExpired *CMessageClassExpired::current()
{
    return g_current;
}

void CMessageClassExpired::initWindow()
{
    // Both buttons finish with 1, which is what Show returns.
    onClick(QStringLiteral("btn_close"), [this] { done(1); });
    onClick(QStringLiteral("btn_pay"), [this] {
        kelo::CSessionManager::instance().SafeOpenUrl(m_payUrl);
        done(1);
    });
}

void CMessageClassExpired::setContent(const QString &message, const QString &payUrl)
{
    if (!create())
        return;
    m_payUrl = payUrl;
    if (auto *content = find<QTextEdit>(QStringLiteral("msg_content"))) {
        content->setPlainText(message);
        QTextCursor all(content->document());
        all.select(QTextCursor::Document);
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignCenter);
        all.mergeBlockFormat(centred);
    }
}
