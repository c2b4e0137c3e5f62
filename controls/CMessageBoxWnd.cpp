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

int CMessageBoxWnd::ShowMessageBox(bool showDeleteOption, const QString &text, const QString &confirmCaption,
                                   QWidget *parentWindow, int iconType)
{
    CMessageBoxWnd box(parentWindow ? parentWindow->window() : nullptr);
    if (!box.create())
        return Cancelled;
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
        m_content->document()->setDocumentMargin(0);
        m_content->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    onClick(QStringLiteral("btn_close"), [this] { done(Cancelled); });
    onClick(QStringLiteral("msg_btn_no"), [this] { done(Cancelled); });
    onClick(QStringLiteral("msg_btn_yes"), [this] {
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
    if (!icon.isEmpty())
        setIcon(icon);
    if (m_yes)
        m_yes->setText(confirmCaption);
    if (m_content)
        m_content->setPlainText(text);
    if (m_deleteOption)
        m_deleteOption->setVisible(showDeleteOption);
    fitMessage();
}

void CMessageBoxWnd::setIcon(const QString &name)
{
    if (!m_icon)
        return;
    m_icon->setPixmap(kelo::ui::skin::pixmap(name, m_icon->devicePixelRatioF()));
    m_icon->setProperty("skinImage", name);
}

// The box keeps its width; a message longer than its text area makes it taller (up to the screen's work
// area), so the whole text shows without a scroll bar.
void CMessageBoxWnd::fitMessage()
{
    if (!m_content)
        return;
    settleLayout();
    QTextDocument *document = m_content->document();
    document->setTextWidth(m_content->contentsRect().width());
    const int needed = int(std::ceil(document->size().height()));
    if (needed <= m_content->contentsRect().height())
        return;
    m_content->setMinimumHeight(needed + 2 * m_content->frameWidth());
    const int frame = height() - body()->height();
    const int wanted = body()->minimumSizeHint().height() + frame;
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int limit = screen ? screen->availableGeometry().height() : wanted;
    resize(width(), std::min(std::max(wanted, height()), limit));
}
