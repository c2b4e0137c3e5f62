/*
 * Builds the learning centre from its layout. createControl supplies the custom views as the
 * layout asks for them, then initWindow wires the tab options, the download events and the course
 * list onto those view pointers. The page changes only in onOption, which the SelectChanged
 * subscription calls; SelectTab only checks an option button. Download events from the shared
 * notifier are re-emitted as this window's signals, so a finished replay is completed before any
 * view hears of it.
 */
#include "learning/CMyClassWnd.h"

#include "controls/CMessageBoxWnd.h"
#include "download/CDownManager.h"
#include "download/DownloadNotifier.h"
#include "download/ReplayFinish.h"
#include "download/view/CMyDownUI.h"
#include "learning/CHomeWorkWmd.h"
#include "learning/CMessageClassExpired.h"
#include "learning/CMyClassUI.h"
#include "learning/calendar/CMyDateUI.h"
#include "learning/course/CCourseListUI.h"
#include "learning/material/CClassDataUI.h"
#include "learning/notice/CMyNotesUI.h"
#include "learning/video/CMyVideoUI.h"
#include "platform/base/Log.h"
#include "platform/ui/LayoutLoader.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QStackedWidget>

namespace {

// Indexed by the Tab enum: an option's position is both its Tab value and its page index in the
// "tab_class" stack, so this order, the enum and the stack's pages must agree.
const QString kOptions[] = {QStringLiteral("opn_learn"), QStringLiteral("opn_course"), QStringLiteral("opn_video"),
                            QStringLiteral("opn_down"), QStringLiteral("opn_message")};

} // namespace

CMyClassWnd::CMyClassWnd(QWidget *owner)
    : SkinWindow(owner)
{
    setWindowTitle(tr("青禾学习中心"));
}

QWidget *CMyClassWnd::createControl(const QString &tag, QWidget *parent)
{
    // Tags not matched here get nullptr. Only the class view is created at once, which per its own
    // contract sends the first class-list request, so classes start loading as the layout loads.
    if (tag == QLatin1String("MyClassUI")) {
        m_classView = new CMyClassUI(parent);
        m_classView->create();
        return m_classView;
    }
    if (tag == QLatin1String("MyDateUI")) {
        m_dateView = new kelo::CMyDateUI(parent);
        return m_dateView;
    }
    if (tag == QLatin1String("MyVideoUI"))
        return new CMyVideoUI(parent);
    if (tag == QLatin1String("MyDownUI")) {
        m_downView = new kelo::CMyDownUI(parent);
        return m_downView;
    }
    if (tag == QLatin1String("MyNotesUI")) {
        m_notesView = new CMyNotesUI(parent);
        return m_notesView;
    }
    return nullptr;
}

void CMyClassWnd::initWindow()
{
    onClick(QStringLiteral("close_btn"), [this] { hide(); });
    on(kelo::ui::Notify::SelectChanged, QString(),
       [this](const kelo::ui::Notification &n) { onOption(n.name, n.checked); });
    kelo::ui::makeTabStops(this, {QStringLiteral("opn_learn"), QStringLiteral("opn_course"), QStringLiteral("opn_video"),
                                  QStringLiteral("opn_down"), QStringLiteral("opn_message")});
    // The steps below use the view pointers that createControl set; a view the layout lacks stays
    // null and its step is skipped. SelectTab(Schedule) comes last, once everything is wired.
    connectDownloads();
    hostCourseList();
    if (m_downView)
        m_downView->followNotifier(kelo::CDownManager::instance().notifier());
    SelectTab(Schedule);
}

// The course list of the current class in the class view: loaded whenever a class becomes current, kept in
// step with the downloads, its instalment and homework requests answered by this window.
void CMyClassWnd::hostCourseList()
{
    // Without the class view there is nowhere to place the list, so nothing below is wired, the
    // materials page included.
    if (!m_classView)
        return;
    // Created without a parent; setCourseList hands it to the class view, which owns it from then
    // on.
    auto *list = new kelo::CCourseListUI;
    m_classView->setCourseList(list);
    if (m_dateView) {
        m_dateView->setCourseActions(list);
        m_dateView->InitCurrDate();
    }
    // Each time a class becomes current, the list reloads with that class's id, student id, cs
    // text and sku; the list is the context, so the connection ends with it.
    connect(m_classView, &CMyClassUI::currentClassChanged, list, [list](const kelo::learning::ClassModel &klass) {
        list->loadClassCourse(kelo::CourseListClass {klass.classId, klass.classStudentId,
                                                     QString::fromStdString(klass.cs), klass.classSku});
    });
    connect(list, &kelo::CCourseListUI::loadingChanged, m_classView, &CMyClassUI::setCoursesLoading);
    connect(list, &kelo::CCourseListUI::classInstalment, m_classView, &CMyClassUI::setInstalment);
    connect(list, &kelo::CCourseListUI::fenqiPay, this, &CMyClassWnd::showInstalmentNotice);
    connect(list, &kelo::CCourseListUI::homeworkWindow, this,
            [this](const kelo::learning::HomeWorkParam &homework, const QString &title) {
                CHomeWorkWmd::Show(this, true, &homework, title);
            });
    connect(list, &kelo::CCourseListUI::homeworkMessage, this,
            [this](const QString &message) { CHomeWorkWmd::Show(this, false, nullptr, message); });
    // These come from this window's signals, not the notifier's, so a finish reaches the list
    // after onDownFinished's bookkeeping; refusals come straight from the notifier.
    connect(this, &CMyClassWnd::downProgress, list, &kelo::CCourseListUI::onDownProgress);
    connect(this, &CMyClassWnd::downFinished, list, &kelo::CCourseListUI::onDownFinished);
    connect(this, &CMyClassWnd::downFailed, list, &kelo::CCourseListUI::onDownFailed);
    connect(kelo::CDownManager::instance().notifier(), &kelo::DownloadNotifier::downRefused, list,
            &kelo::CCourseListUI::onDownRefused);
    hostMaterials(list);
}

// The materials page beside the course list: the audited class while one is open, else the current class.
void CMyClassWnd::hostMaterials(kelo::CCourseListUI *list)
{
    auto *materials = new CClassDataUI;
    // Asked whenever the page needs its class: an auditClassId of 0 falls back to the current
    // class's id, while an open audit class, say 57, takes precedence.
    materials->setClassSource([view = m_classView, list] {
        return list->auditClassId() > 0 ? list->auditClassId() : view->currentClass().classId;
    });
    connect(m_classView, &CMyClassUI::currentClassChanged, materials, &CClassDataUI::classChanged);
    m_classView->setMaterials(materials);
}

void CMyClassWnd::closeEvent(QCloseEvent *event)
{
    event->ignore(); // the window lives as long as the user is signed in
    hide();
}

void CMyClassWnd::SelectTab(int index)
{
    if (!create())
        return;
    // Indices 0 to 3 pick their own option; Notices (4) and any out-of-range value, such as 7,
    // check "opn_course".
    const QString &name = index >= Schedule && index <= Downloads ? kOptions[index] : kOptions[Classes];
    if (auto *option = find<QAbstractButton>(name))
        option->setChecked(true);
}

void CMyClassWnd::showCourseDay(const QDate &day)
{
    SelectTab(Schedule);
    if (m_dateView)
        m_dateView->showDay(day);
}

// The page changes only when the option's index does (the first selection always takes effect).
void CMyClassWnd::onOption(const QString &name, bool checked)
{
    // Unchecked notifications and names outside the five options are ignored, so other selectable
    // controls never change the page.
    const auto *option = std::find(std::begin(kOptions), std::end(kOptions), name);
    if (!checked || option == std::end(kOptions))
        return;
    const int index = int(option - std::begin(kOptions));
    // Re-checking the current option does nothing, so the downloads view is not reset and the
    // notes are not reloaded.
    if (index == m_currentTab)
        return;
    m_currentTab = index;
    if (auto *tabs = find<QStackedWidget>(QStringLiteral("tab_class")))
        tabs->setCurrentIndex(index);
    // Entering downloads always returns it to its first tab, and entering notices reloads the
    // notes each time.
    if (index == Downloads && m_downView)
        m_downView->selectFirstTab();
    if (index == Notices && m_notesView)
        m_notesView->loadNotes();
}

void CMyClassWnd::connectDownloads()
{
    kelo::DownloadNotifier *notifier = kelo::CDownManager::instance().notifier();
    connect(notifier, &kelo::DownloadNotifier::downAddTask, this, &CMyClassWnd::downAddTask);
    connect(notifier, &kelo::DownloadNotifier::downProgress, this, &CMyClassWnd::downProgress);
    connect(notifier, &kelo::DownloadNotifier::downFailed, this, &CMyClassWnd::downFailed);
    connect(notifier, &kelo::DownloadNotifier::downFinished, this, &CMyClassWnd::onDownFinished);
    connect(notifier, &kelo::DownloadNotifier::diskSpaceLow, this, &CMyClassWnd::onDiskSpaceLow);
}

// A complete replay file becomes a finished row before any view looks at it; a stopped task (101) is not
// complete and keeps its row as it is.
void CMyClassWnd::onDownFinished(const QString &taskId, int code)
{
    // Any nonzero code, failure or stop alike, is passed on with no bookkeeping.
    if (code == 0)
        kelo::CompleteReplayTask(taskId);
    emit downFinished(taskId, code);
}

void CMyClassWnd::onDiskSpaceLow()
{
    CMessageBoxWnd::ShowMessageBox(false, tr("剩余空间不足!"), tr("确定"), this, 0);
}

void CMyClassWnd::showInstalmentNotice(const QString &payUrl)
{
    if (payUrl.isEmpty()) {
        KLOG_INFO << "分期付款 WM_FENQI_PAY payUrl is NULL";
        return;
    }
    CMessageClassExpired::Show(tr("您的课程为分期付款\n补齐全款才可以享受全部特权"), payUrl);
}
