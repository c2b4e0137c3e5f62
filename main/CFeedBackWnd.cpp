/*
 * Runs the feedback form. The comment is held to the length limit as it is typed,
 * feedback::formProblem checks the form, and a valid form is sent as a client-API call to the path
 * from feedback::requestPath. The reply is posted back to the UI thread and read by
 * feedback::readReply, whose outcome gives the message and whether the window closes. The submit
 * button stays disabled from the send until the reply is handled.
 */
#include "main/CFeedBackWnd.h"

#include "controls/CMessageBoxWnd.h"
#include "main/Feedback.h"
#include "platform/base/UiThread.h"
#include "service/CUserManager.h"
#include "service/ServiceRequest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

CFeedBackWnd::CFeedBackWnd(QWidget *owner)
    : SkinWindow(owner)
{
    // The window deletes itself when closed, which is why the reply handlers check a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
}

void CFeedBackWnd::initWindow()
{
    m_comment = find<QPlainTextEdit>(QStringLiteral("txt_feed"));
    m_mobile = find<QLineEdit>(QStringLiteral("txt_phone"));
    m_tip = find<QLabel>(QStringLiteral("lab_tip"));
    if (m_comment) {
        m_comment->setAccessibleName(tr("您的意见"));
        m_comment->setTabChangesFocus(true); // Tab goes on to the phone number, not into the text
    }
    if (m_mobile)
        m_mobile->setAccessibleName(tr("手机号"));
    // Every edit passes through limitComment, which also keeps the remaining-count label current.
    if (m_comment)
        connect(m_comment, &QPlainTextEdit::textChanged, this, &CFeedBackWnd::limitComment);
    m_submit = find<QPushButton>(QStringLiteral("btn_sure"));
    onClick(QStringLiteral("close_btn"), [this] { close(); });
    onClick(QStringLiteral("btn_sure"), [this] { CommitFeedBack(); });
}

// The edit takes at most 200 characters; the label says how many are left.
void CFeedBackWnd::limitComment()
{
    QString text = m_comment->toPlainText();
    if (text.size() > kelo::feedback::kMaxCommentLength) {
        QTextCursor cursor = m_comment->textCursor();
        // The cursor is clamped because setPlainText moves it. For example, text grown to 205
        // characters with the cursor at 203 is cut to 200 characters, and the cursor goes to 200.
        const int position = std::min<int>(cursor.position(), kelo::feedback::kMaxCommentLength);
        text.truncate(kelo::feedback::kMaxCommentLength);
        // Blocks textChanged during setPlainText, so limitComment is not entered again.
        const QSignalBlocker blocker(m_comment);
        m_comment->setPlainText(text);
        cursor = m_comment->textCursor();
        cursor.setPosition(position);
        m_comment->setTextCursor(cursor);
    }
    if (m_tip)
        m_tip->setText(kelo::feedback::remainingText(int(text.size())));
}

void CFeedBackWnd::CommitFeedBack()
{
    const QString comment = m_comment ? m_comment->toPlainText() : QString();
    const QString mobile = m_mobile ? m_mobile->text() : QString();
    // Any problem text stops the send and is shown to the user.
    if (const QString problem = kelo::feedback::formProblem(comment, mobile); !problem.isEmpty()) {
        CMessageBoxWnd::ShowMessageBox(false, problem, tr("确定"), this, 0);
        // back to the field the message is about
        if (QWidget *field = comment.trimmed().isEmpty() ? static_cast<QWidget *>(m_comment) : m_mobile)
            field->setFocus();
        return;
    }
    // The button is disabled before the call, so a second click cannot send again while the first
    // is on its way.
    setSending(true);
    const std::string path = kelo::feedback::requestPath(kelo::CUserManager::instance().user().userId, comment, mobile);
    QPointer<CFeedBackWnd> self(this);
    kelo::service::send(kelo::service::clientApiCall(path, [self](const kelo::http::HttpReply &reply) {
        // Only the success flag and a copy of the body cross to the UI thread. The posted work
        // runs only while the window still exists.
        kelo::postTo(self, [self, ok = reply.succeeded(), body = reply.body] {
            if (self)
                self->onReply(ok, body);
        });
    }));
}

void CFeedBackWnd::onReply(bool succeeded, const std::string &body)
{
    const kelo::feedback::Outcome outcome = kelo::feedback::readReply(succeeded, body);
    QPointer<CFeedBackWnd> self(this);
    // The window may be gone by the time the box returns, so the QPointer is checked before the
    // window is touched again.
    CMessageBoxWnd::ShowMessageBox(false, outcome.message, tr("确定"), this, outcome.close ? 4 : 0);
    if (!self)
        return;
    // When the service took the comment, the window closes. Otherwise the button comes back for
    // another try.
    if (outcome.close)
        close();
    else
        setSending(false);
}

// One request at a time: the button waits for the reply.
void CFeedBackWnd::setSending(bool sending)
{
    if (m_submit)
        m_submit->setEnabled(!sending);
}
