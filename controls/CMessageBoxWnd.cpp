/*
 * A modal skinned message box built from the "MessageBox_Wnd" layout. ShowMessageBox() makes a box
 * on the stack and publishes it as current() while its modal loop runs. It restores the previous
 * box afterwards, so nested boxes unwind in order. setContent() fills the icon, caption, text and
 * option visibility, then fitMessage() sizes the box to the text. initWindow() binds the close,
 * cancel and confirm buttons to the three results.
 */
#include "controls/CMessageBoxWnd.h"

#include "platform/base/Log.h"
#include "platform/ui/Skin.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

#include <cmath>

namespace {

CMessageBoxWnd *g_current = nullptr;

} // namespace

CMessageBoxWnd::CMessageBoxWnd(QWidget *owner)
    : SkinWindow(owner)
{
    setKind(Kind::Tool);
}

CMessageBoxWnd::~CMessageBoxWnd()
{
    // Keeps current() from pointing at a destroyed box.
    if (g_current == this)
        g_current = nullptr;
}

CMessageBoxWnd *CMessageBoxWnd::current()
{
    return g_current;
}

QString CMessageBoxWnd::iconName(int iconType)
{
    switch (iconType) {
    // Types 1 and 4 share the information picture; they differ only in informsOnly().
    case 0:
        return QStringLiteral("MessageBox_Wnd_error.png");
    case 1:
    case 4:
        return QStringLiteral("MessageBox_Wnd_infor.png");
    case 2:
        return QStringLiteral("MessageBox_Wnd_question.png");
    case 3:
        return QStringLiteral("MessageBox_Wnd_warning.png");
    default:
        return {};
    }
}

bool CMessageBoxWnd::informsOnly(int iconType)
{
    return iconType == 0 || iconType == 4;
}

int CMessageBoxWnd::ShowMessageBox(bool showDeleteOption, const QString &text, const QString &confirmCaption,
                                   QWidget *parentWindow, int iconType)
{
    // The box is owned by the parent's top-level window, not by the widget itself.
    CMessageBoxWnd box(parentWindow ? parentWindow->window() : nullptr);
    // A layout that cannot be built counts as cancelled, so callers never confirm by accident.
    if (!box.create())
        return Cancelled;
    // Saved and restored around exec() so a box opened from another box hands current() back to
    // the outer one.
    CMessageBoxWnd *previous = g_current;
    g_current = &box;
    box.setContent(showDeleteOption, text, confirmCaption, iconType);
    const int result = box.exec();
    g_current = previous;
    return result;
}

void CMessageBoxWnd::initWindow()
{
    m_icon = find<QLabel>(QStringLiteral("msg_image"));
    m_content = find<QTextEdit>(QStringLiteral("msg_content"));
    m_yes = find<QPushButton>(QStringLiteral("msg_btn_yes"));
    m_no = find<QPushButton>(QStringLiteral("msg_btn_no"));
    m_deleteOption = find<QCheckBox>(QStringLiteral("chk_del_file"));
    if (m_content) {
        // The message takes the client's default font, like every other text, and lets presses through so
        // that the whole box drags.
        m_content->setFont(kelo::ui::skin::defaultQFont());
        // Presses pass through to the window underneath the text, which lets the whole box be
        // dragged.
        m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_content->document()->setDocumentMargin(0);
        m_content->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    onClick(QStringLiteral("btn_close"), [this] { done(Cancelled); });
    onClick(QStringLiteral("msg_btn_no"), [this] { done(Cancelled); });
    onClick(QStringLiteral("msg_btn_yes"), [this] {
        // isHidden() reads the widget's own flag, set by setContent(); an absent, hidden or
        // unchecked option gives plain confirmation.
        const bool withDelete = m_deleteOption && !m_deleteOption->isHidden() && m_deleteOption->isChecked();
        done(withDelete ? ConfirmedWithDelete : Confirmed);
    });
}

void CMessageBoxWnd::setContent(bool showDeleteOption, const QString &text, const QString &confirmCaption,
                                int iconType)
{
    if (!create())
        return;
    const QString icon = iconName(iconType);
    // Types without a picture keep the icon from the layout.
    if (!icon.isEmpty())
        setIcon(icon);
    if (m_yes)
        m_yes->setText(confirmCaption);
    if (m_content)
        m_content->setPlainText(text);
    if (m_deleteOption)
        m_deleteOption->setVisible(showDeleteOption);
    // Boxes that only inform lose the cancel button; Esc and the close cross still give Cancelled.
    if (m_no)
        m_no->setVisible(!informsOnly(iconType));
    fitMessage();
}

void CMessageBoxWnd::setIcon(const QString &name)
{
    if (!m_icon)
        return;
    m_icon->setPixmap(kelo::ui::skin::pixmap(name, m_icon->devicePixelRatioF()));
    m_icon->setProperty("skinImage", name);
}

// The text area takes the height of the message; the box keeps its width and grows taller (up to the
// screen's work area) when the message needs it, so the whole text shows without a scroll bar.
void CMessageBoxWnd::fitMessage()
{
    if (!m_content)
        return;
    // Run first so the text area's width is final before the document wraps to it.
    settleLayout();
    QTextDocument *document = m_content->document();
    document->setTextWidth(m_content->contentsRect().width());
    // The first line sits level with the middle of the icon.
    const int iconHeight = m_icon ? m_icon->height() : 0;
    // Centres the first line on the icon: a 32-pixel icon with 18-pixel lines gives an offset of
    // 7.
    const int lineOffset = std::max(0, (iconHeight - m_content->fontMetrics().lineSpacing()) / 2);
    const int textHeight = int(std::ceil(document->size().height()));
    m_content->setContentsMargins(0, lineOffset, 0, 0);
    // Never shorter than the icon; three 18-pixel lines with that offset need 54 + 7 pixels plus
    // the frame.
    m_content->setFixedHeight(std::max(iconHeight, textHeight + lineOffset + 2 * m_content->frameWidth()));

    settleLayout(); // again, with the text area's new height
    // The window's chrome around the body, added back to the layout's minimum height.
    const int frame = height() - body()->height();
    const int wanted = body()->layout()->minimumSize().height() + frame;
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int limit = screen ? screen->availableGeometry().height() : wanted;
    // The box only grows, up to the work area's height: from 180 pixels, a wanted 260 gives 260,
    // and a wanted 1500 on a 1040-pixel work area gives 1040.
    resize(width(), std::clamp(wanted, height(), std::max(height(), limit)));
}
