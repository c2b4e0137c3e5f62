/*
 * A notes widget with two list views in one area. The overview lists one row per class; the card
 * list holds one class's notices. Panels for "no class" and "no internet" take the area's place.
 * loadNotes fills the overview. A click or a key on a row goes through openRow to
 * loadNoticeContent, whose reply showNotices turns into cards through PagedRows, with a "more" row
 * calling loadMore. Every request increments m_generation, and its reply is dropped unless the
 * counter still matches, so back() or a newer request discards replies still in flight. System
 * notices come in one reply and are paged on the client from m_system; other classes are paged by
 * the service through m_page.
 */
#include "learning/notice/CMyNotesUI.h"

#include "learning/PagedRows.h"
#include "learning/ReplyOnUiThread.h"
#include "learning/model/MoreRow.h"
#include "learning/notice/NoticeText.h"
#include "platform/base/Log.h"
#include "platform/ui/KeyboardReach.h"
#include "platform/ui/Skin.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "service/ServiceReply.h"
#include "service/ServiceRequest.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>

using kelo::learning::NoteOverviewEntry;
using kelo::learning::NotesPanel;
using kelo::learning::NoticeEntry;

namespace {

// The overview item keeps its class id under this role, and openRow reads it back.
constexpr int kClassIdRole = Qt::UserRole + 1;

QLabel *plainLabel(const QString &name, const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    // Plain text, so text from the service is never interpreted as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *iconLabel(const QString &name, const QString &picture)
{
    auto *icon = new QLabel;
    icon->setObjectName(name);
    // The picture name is also kept as a property on the label; the pixmap is scaled into 26×26,
    // keeping its aspect ratio.
    icon->setProperty("picture", picture);
    icon->setPixmap(
        kelo::ui::skin::pixmap(picture).scaled(26, 26, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return icon;
}

// Nothing is sent while nobody is signed in.
template<typename Send> void request(const std::string &path, Send handler, QWidget *owner)
{
    // The caller has already incremented the generation, so while nobody is signed in no reply
    // ever arrives and the lists stay as they were cleared.
    if (kelo::CUserManager::instance().user().userId.empty())
        return;
    // The handler gets the reply body through bodyOnUiThread, with the widget as its owner.
    kelo::service::send(kelo::service::clientApiCall(path, kelo::bodyOnUiThread(owner, std::move(handler))));
}

} // namespace

CMyNotesUI::~CMyNotesUI() = default;

CMyNotesUI::CMyNotesUI(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ui_notes"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_notes = new QWidget;
    m_notes->setObjectName(QStringLiteral("ver_notes"));
    auto *notes = new QVBoxLayout(m_notes);
    notes->setContentsMargins(0, 0, 0, 0);
    m_back = new QPushButton(tr("返回"));
    m_back->setObjectName(QStringLiteral("btn_note_back"));
    m_back->setProperty("skin", QStringLiteral("secondary"));
    m_back->setCursor(Qt::PointingHandCursor);
    // It starts on the overview: back button and card list are hidden and both panels are hidden;
    // only the overview list shows.
    m_back->hide();
    connect(m_back, &QPushButton::clicked, this, &CMyNotesUI::back);
    notes->addWidget(m_back, 0, Qt::AlignLeft);
    m_overview = new QListWidget;
    m_overview->setObjectName(QStringLiteral("list_note"));
    m_overview->setFrameShape(QFrame::NoFrame);
    connect(m_overview, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { openRow(m_overview->row(item)); });
    // Keyboard activation opens a row the same way a click does.
    kelo::ui::activateOnKeys(m_overview, [this](const QModelIndex &index) { openRow(index.row()); });
    m_cards = new QListWidget;
    m_cards->setObjectName(QStringLiteral("list_class_note"));
    m_cards->setFrameShape(QFrame::NoFrame);
    m_cards->setSelectionMode(QAbstractItemView::NoSelection);
    m_cards->setFocusPolicy(Qt::NoFocus);
    m_cards->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_cards->hide();
    notes->addWidget(m_overview, 1);
    notes->addWidget(m_cards, 1);
    layout->addWidget(m_notes, 1);
    m_noClass
        = kelo::learning::messagePanel(QStringLiteral("ver_norclass"),
                                       QStringLiteral("Class_ClassUI_NoClass.png"), tr("~你还没有班级信息~"));
    m_noInternet = kelo::learning::messagePanel(QStringLiteral("ver_no_internet"),
                                                QStringLiteral("Class_ClassUI_NoNet.png"),
                                                tr("网络不给力，请稍后重试"));
    // PagedRows manages the rows of the card list and its "more" row, named hor_note_more.
    m_rows = std::make_unique<kelo::learning::PagedRows>(m_cards, QStringLiteral("hor_note_more"));
    layout->addWidget(m_noClass, 1);
    layout->addWidget(m_noInternet, 1);
    m_noClass->hide();
    m_noInternet->hide();
}

void CMyNotesUI::showList(bool cards)
{
    m_overview->setVisible(!cards);
    m_cards->setVisible(cards);
}

void CMyNotesUI::loadNotes()
{
    showList(false);
    m_overview->clear();
    m_cards->clear();
    m_back->hide();
    m_page = 0;
    // Incrementing the counter also invalidates any notices reply still pending for a class.
    const quint64 generation = ++m_generation;
    request(
        kelo::learning::noteListPath(kelo::CUserManager::instance().user().userId),
        [this, generation](const std::string &body) {
            if (generation == m_generation)
                showOverview(body);
        },
        this);
}

void CMyNotesUI::showOverview(const std::string &body)
{
    KLOG_DEBUG << "loadNotes reply:[" << body << "]";
    // Resets the view again so that the reply replaces whatever is shown. When the overview does
    // not parse, the lists stay empty, the panel is unchanged and overviewShown is not emitted.
    showList(false);
    m_overview->clear();
    m_cards->clear();
    m_back->hide();
    const auto overview = kelo::learning::readNoteOverview(body);
    if (!overview)
        return;
    showPanel(overview->panel);
    for (const NoteOverviewEntry &entry : overview->rows) {
        auto *item = new QListWidgetItem;
        item->setSizeHint(QSize(0, 80));
        item->setData(kClassIdRole, entry.noteClassId);
        m_overview->addItem(item);
        m_overview->setItemWidget(item, overviewRow(entry));
    }
    emit overviewShown(int(overview->rows.size()));
}

void CMyNotesUI::showPanel(NotesPanel panel)
{
    // Exactly one of the three areas is visible for any panel value.
    m_notes->setVisible(panel == NotesPanel::Notes);
    m_noClass->setVisible(panel == NotesPanel::NoClass);
    m_noInternet->setVisible(panel == NotesPanel::NoInternet);
}

QWidget *CMyNotesUI::overviewRow(const NoteOverviewEntry &entry)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("listitem_note"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(17, 0, 20, 0);
    layout->addWidget(iconLabel(QStringLiteral("con_note_type"), entry.iconName()));
    auto *badge = plainLabel(QStringLiteral("lab_note_count"), entry.badgeText());
    kelo::ui::skin::setStyleSheet(badge,
        QStringLiteral("color: @onAccent; background: @badgeRed; border-radius: 8px; padding: 0 4px;"));
    badge->setFixedHeight(16);
    badge->setMinimumWidth(16);
    badge->setAlignment(Qt::AlignCenter);
    // Classes with nothing to count show no badge.
    badge->setVisible(!entry.badgeText().isEmpty());
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->addWidget(plainLabel(QStringLiteral("lab_note_class"), entry.classLabel()));
    texts->addWidget(
        plainLabel(QStringLiteral("lab_note_content"), QString::fromStdString(entry.noteFirstContent)));
    layout->addLayout(texts, 1);
    layout->addWidget(
        plainLabel(QStringLiteral("lab_note_time"), QString::fromStdString(entry.noteFirstTime)));
    return row;
}

void CMyNotesUI::openRow(int row)
{
    QListWidgetItem *item = m_overview->item(row);
    // A row outside the list yields no item, and nothing happens.
    if (!item)
        return;
    if (auto *badge = m_overview->itemWidget(item)->findChild<QLabel *>(QStringLiteral("lab_note_count")))
        badge->hide(); // read on this client; the service is not told
    loadNoticeContent(item->data(kClassIdRole).toInt(), true);
}

void CMyNotesUI::loadNoticeContent(int classId, bool reset)
{
    m_back->show();
    // reset comes from openRow and starts a fresh card list at page 0. loadMore passes false,
    // which keeps the cards and the incremented page.
    if (reset) {
        m_page = 0;
        m_cards->clear();
    }
    // m_system is cleared on every request. The system class never comes back here for later
    // pages, so its kept list lasts until the next open.
    m_system.clear();
    const quint64 generation = ++m_generation;
    request(
        kelo::learning::classNoteListPath(kelo::CUserManager::instance().user().userId, classId, m_page),
        [this, generation, classId](const std::string &body) {
            if (generation == m_generation)
                showNotices(classId, body);
        },
        this);
}

void CMyNotesUI::showNotices(int classId, const std::string &body)
{
    const auto notices = kelo::learning::readNotices(body, classId);
    // A reply that does not parse shows the no-internet panel only when noServiceAnswer says the
    // service gave no answer; otherwise nothing changes.
    if (!notices) {
        if (kelo::noServiceAnswer(body))
            showPanel(NotesPanel::NoInternet);
        return;
    }
    showPanel(NotesPanel::Notes);
    showList(true);
    // With five notices to a page, a full first page adds the "more" row and a short later page
    // hides it. For system notices the size is the whole list, so a list of at least one page gets
    // the row, and showSystemPage then hides it when a page reaches the end.
    const auto change = kelo::learning::moreRowChange(m_cards->count() == 0, m_rows->lastRowIsMore(),
                                                      notices->size(), kelo::learning::kNoticePageSize);
    // The row is added before the cards; insertRow places cards above it.
    if (change.add)
        m_rows->addMoreRow(QStringLiteral("btn_class_note_more"), [this, classId] { loadMore(classId); });
    if (change.hide)
        m_rows->hideMore();
    if (classId == kelo::learning::kSystemNotices) {
        m_system = *notices;
        showSystemPage();
    } else {
        for (const NoticeEntry &notice : *notices)
            addCard(notice);
    }
    emit noticesShown(int(notices->size()));
}

void CMyNotesUI::showSystemPage()
{
    // Example: 12 kept notices show [0, 5) on page 0, [5, 10) on page 1, and [10, 12) on page 2,
    // which also hides "more".
    const auto page = kelo::learning::clientPage(m_system.size(), m_page, kelo::learning::kNoticePageSize);
    for (std::size_t i = page.begin; i < page.end; ++i)
        addCard(m_system[i]);
    if (page.hideMore)
        m_rows->hideMore();
}

void CMyNotesUI::loadMore(int classId)
{
    // The page moves forward before either path uses it. A class id of 0 or less, other than the
    // system one, only moves the page.
    ++m_page;
    if (classId == kelo::learning::kSystemNotices) {
        showSystemPage();
        // System pages need no request, so the signal reports 0 notices.
        emit noticesShown(0);
    } else if (classId > 0) {
        loadNoticeContent(classId, false);
    }
}

void CMyNotesUI::back()
{
    // Makes any reply in flight stale. The overview items are kept, so going back needs no reload.
    ++m_generation;
    m_page = 0;
    m_back->hide();
    showList(false);
    m_cards->clear();
}

bool CMyNotesUI::moreShown() const
{
    return m_rows->moreShown();
}

void CMyNotesUI::addCard(const NoticeEntry &notice)
{
    // Each card row is 170 pixels high.
    m_rows->insertRow(card(notice), 170);
}

QWidget *CMyNotesUI::card(const NoticeEntry &notice)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("Class_NoteUI_Content_Item"));
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->addWidget(iconLabel(QStringLiteral("con_note_content_type"), notice.iconName()), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    auto *head = new QHBoxLayout;
    head->addWidget(
        plainLabel(QStringLiteral("lab_note_content_name"), QString::fromStdString(notice.noteClassName)));
    head->addStretch(1);
    head->addWidget(
        plainLabel(QStringLiteral("lab_note_content_time"), QString::fromStdString(notice.noteTime)));
    column->addLayout(head);
    column->addWidget(
        plainLabel(QStringLiteral("lab_note_content_title"), QString::fromStdString(notice.noteTitle)));
    auto *body = new QTextBrowser;
    body->setObjectName(QStringLiteral("rich_note_content_content"));
    // Links do not navigate inside the browser; anchorClicked hands the address to
    // CSessionManager's SafeOpenUrl instead.
    body->setOpenLinks(false);
    body->setFrameShape(QFrame::NoFrame);
    const QString plain = kelo::learning::noticePlainText(notice.noteContent);
    // A notice without plain text leaves the body empty.
    if (!plain.isEmpty())
        body->setHtml(kelo::learning::noticeLinkedHtml(plain));
    connect(body, &QTextBrowser::anchorClicked, this,
            [](const QUrl &url) { kelo::CSessionManager::instance().SafeOpenUrl(url.toString(), true); });
    column->addWidget(body, 1);
    layout->addLayout(column, 1);
    return card;
}
