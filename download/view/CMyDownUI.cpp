/*
 * Drives the downloads view, which has two tabs: a finished list backed by FinishedDownloadsModel
 * and an unfinished list backed by UnfinishedDownloadsModel, each painted by its own
 * DownloadDelegate. initView finds the widgets by object name and wires up the models, delegates,
 * buttons and search box. followNotifier routes the notifier's events into the models. The
 * delegates' clicks reach onAction, which turns them into database reads, CDownManager calls and
 * model updates. The empty-list tips and the load-more bar follow the models' row counts, and the
 * task id the user picked in the finished list is remembered so that row can be selected again
 * after searches and changes.
 */
#include "download/view/CMyDownUI.h"

#include "controls/CMessageBoxWnd.h"
#include "download/CDbManager.h"
#include "download/CDownManager.h"
#include "download/DownloadNotifier.h"
#include "download/FileNames.h"
#include "download/FinishedDownloadsModel.h"
#include "download/UnfinishedDownloadsModel.h"
#include "platform/base/Log.h"
#include "service/CSessionManager.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>

namespace kelo {

namespace {

constexpr int kIconError = 0;
constexpr int kIconWarning = 3;

QString extensionOf(const QString &path)
{
    // Without a dot, lastIndexOf gives -1 and the whole path is returned; "a/b.tar.gz" gives "gz".
    return path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
}

UnfinishedDownloadsModel::TaskQuery managerQuery()
{
    // The callbacks ask the manager at the moment the model calls them, for example at each
    // reload.
    return {[](const QString &id) { return CDownManager::instance().IsDownTaskIdle(id); },
            [](const QString &id) { return CDownManager::instance().IsDownTaskWaiting(id); }};
}

} // namespace

CMyDownUI::CMyDownUI(QWidget *parent)
    : ui::SkinView(parent)
    , m_finished(new FinishedDownloadsModel(this))
    , m_unfinished(new UnfinishedDownloadsModel(managerQuery(), this))
    , m_finishedDelegate(new DownloadDelegate(DownloadDelegate::Kind::Finished, this))
    , m_unfinishedDelegate(new DownloadDelegate(DownloadDelegate::Kind::Unfinished, this))
{
    create();
}

CMyDownUI::~CMyDownUI() = default;

DownloadDelegate *CMyDownUI::delegate(DownloadDelegate::Kind kind) const
{
    return kind == DownloadDelegate::Kind::Finished ? m_finishedDelegate : m_unfinishedDelegate;
}

void CMyDownUI::initView()
{
    m_tabs = find<QStackedWidget>(QStringLiteral("tab_down_libs"));
    m_finishedList = find<QListView>(QStringLiteral("list_down_loadeds"));
    m_unfinishedList = find<QListView>(QStringLiteral("list_down_loading"));
    m_search = find<QLineEdit>(QStringLiteral("edt_search"));
    m_more = find<QWidget>(QStringLiteral("hor_down_more"));
    m_noFinished = find<QLabel>(QStringLiteral("tip_nodata_loaded"));
    m_noUnfinished = find<QLabel>(QStringLiteral("tip_nodata_loading"));
    m_finishedOption = find<QAbstractButton>(QStringLiteral("opn_down_loaded"));
    m_unfinishedOption = find<QAbstractButton>(QStringLiteral("opn_down_loading"));
    // When any named widget is missing, nothing is connected and the lists get no model.
    if (!m_tabs || !m_finishedList || !m_unfinishedList || !m_search || !m_more || !m_noFinished
        || !m_noUnfinished || !m_finishedOption || !m_unfinishedOption)
        return;

    m_finishedList->setModel(m_finished);
    m_finishedList->setItemDelegate(m_finishedDelegate);
    m_unfinishedList->setModel(m_unfinished);
    m_unfinishedList->setItemDelegate(m_unfinishedDelegate);
    for (QListView *list : {m_finishedList, m_unfinishedList}) {
        list->setMouseTracking(true);
        list->setUniformItemSizes(true);
    }
    m_finishedDelegate->takeKeys(m_finishedList);
    m_unfinishedDelegate->takeKeys(m_unfinishedList);
    connect(m_finishedList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // Only a valid current index replaces the remembered id, so losing the current row
                // keeps the last pick for restoreSelection.
                if (current.isValid())
                    m_selectedFinished = current.data(FinishedDownloadsModel::TaskIdRole).toString();
            });
    connect(m_finishedDelegate, &DownloadDelegate::actionClicked, this, &CMyDownUI::onAction);
    connect(m_unfinishedDelegate, &DownloadDelegate::actionClicked, this, &CMyDownUI::onAction);
    connect(m_finishedList, &QListView::activated, this, [this](const QModelIndex &index) {
        openFinished(index.data(FinishedDownloadsModel::TaskIdRole).toString(), false);
    });
    // Inserts, removals and resets are what change the row counts, so they switch between each
    // list and its empty tip.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(m_finished, signal, this, &CMyDownUI::updateFinishedPage);
        connect(m_unfinished, signal, this, &CMyDownUI::updateUnfinishedPage);
    }
    connect(m_finished, &QAbstractItemModel::modelReset, this, &CMyDownUI::updateFinishedPage);
    connect(m_unfinished, &QAbstractItemModel::modelReset, this, &CMyDownUI::updateUnfinishedPage);

    connect(m_finishedOption, &QAbstractButton::clicked, this, &CMyDownUI::showFinished);
    connect(m_unfinishedOption, &QAbstractButton::clicked, this, &CMyDownUI::showUnfinished);
    connect(m_search, &QLineEdit::textChanged, this, &CMyDownUI::search);
    // The page is refreshed directly because hasMore can change after loading more.
    onClick(QStringLiteral("btn_down_more"), [this] {
        m_finished->loadMore();
        updateFinishedPage();
    });
    selectFirstTab();
}

void CMyDownUI::selectFirstTab()
{
    if (!m_finishedOption)
        return;
    m_finishedOption->setChecked(true);
    showFinished();
}

void CMyDownUI::followNotifier(DownloadNotifier *n)
{
    connect(n, &DownloadNotifier::downAddTask, this, &CMyDownUI::OnDownAddTask);
    connect(n, &DownloadNotifier::downProgress, this,
            [this](const QString &id, int percent) { OnDownProgress(percent, id); });
    connect(n, &DownloadNotifier::downFinished, this, [this](const QString &id, int) { OnDownFinished(id); });
    connect(n, &DownloadNotifier::downWaiting, this, &CMyDownUI::OnDownWaiting);
    connect(n, &DownloadNotifier::downFailed, this, &CMyDownUI::OnDownFailed);
    connect(n, &DownloadNotifier::downRetrying, this, &CMyDownUI::OnDownRetrying);
}

void CMyDownUI::showFinished()
{
    // Signals are blocked so that clearing the box does not trigger search on top of the reload
    // that follows.
    const QSignalBlocker blocker(m_search);
    m_search->clear();
    m_tabs->setCurrentIndex(0);
    m_finished->reload();
}

void CMyDownUI::showUnfinished()
{
    m_tabs->setCurrentIndex(1);
    m_unfinished->reload();
}

// Every keystroke searches again; the task the user selected is selected again whenever the list shows it.
void CMyDownUI::search(const QString &text)
{
    m_finished->setSearchText(text);
    restoreSelection();
}

void CMyDownUI::restoreSelection()
{
    const int row = m_finished->rowOf(m_selectedFinished);
    // The current index is moved only when it differs, so an unneeded currentChanged is avoided.
    if (row >= 0 && m_finishedList->currentIndex().row() != row)
        m_finishedList->setCurrentIndex(m_finished->index(row, 0));
}

void CMyDownUI::updateFinishedPage()
{
    const bool empty = m_finished->rowCount() == 0;
    m_finishedList->setVisible(!empty);
    m_noFinished->setVisible(empty);
    m_more->setVisible(!empty && m_finished->hasMore());
}

void CMyDownUI::updateUnfinishedPage()
{
    const bool empty = m_unfinished->rowCount() == 0;
    m_unfinishedList->setVisible(!empty);
    m_noUnfinished->setVisible(empty);
}

void CMyDownUI::OnDownAddTask(const DownTaskRecord &record)
{
    // A task that starts again leaves the finished list first, and the remembered selection is
    // reapplied because rows may have moved.
    m_finished->removeTask(QString::fromStdString(record.uid));
    restoreSelection();
    m_unfinished->taskStarted(record);
}

void CMyDownUI::OnDownProgress(int percent, const QString &taskId)
{
    m_unfinished->progress(taskId, percent);
}

// The third argument is not used.
void CMyDownUI::DownProgress(const QString &taskId, int value, int)
{
    OnDownProgress(value, taskId);
}

void CMyDownUI::OnDownFinished(const QString &taskId)
{
    const DownTaskRecord row = CDbManager::instance().GetDownRecord(taskId.toStdString());
    // Only a row the database records as finished (fileStatus 1) joins the finished list; the
    // unfinished row is removed in every case.
    if (!row.uid.empty() && row.fileStatus == 1) {
        m_finished->addFinished(row);
        restoreSelection();
    }
    m_unfinished->removeTask(taskId);
}

void CMyDownUI::OnDownWaiting(const DownTaskRecord &record)
{
    m_unfinished->taskWaiting(record);
}

void CMyDownUI::OnDownFailed(const QString &taskId, const QString &reason)
{
    m_unfinished->failed(taskId, reason);
}

void CMyDownUI::OnDownRetrying(const QString &taskId, int attempt, int delayMs)
{
    m_unfinished->retrying(taskId, attempt, delayMs);
}

void CMyDownUI::onAction(const QString &taskId, DownAction action)
{
    switch (action) {
    case DownAction::OpenFile: openFinished(taskId, true); break;
    case DownAction::OpenFolder: openFolder(taskId); break;
    case DownAction::DeleteFinished: deleteFinished(taskId); break;
    case DownAction::Start: startTask(taskId, false); break;
    case DownAction::Retry: startTask(taskId, true); break;
    case DownAction::Pause: pauseTask(taskId); break;
    case DownAction::DeleteTask: deleteTask(taskId); break;
    case DownAction::None: break;
    }
}

// The open button hands ".gr" and ".ccr" files to their players; a double click only ".gr" (".ccr" then goes
// to the desktop like any other file).
void CMyDownUI::openFinished(const QString &taskId, bool withPlayers)
{
    const QString path = QString::fromStdString(CDbManager::instance().GetDownRecord(taskId.toStdString()).filePath);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        CMessageBoxWnd::ShowMessageBox(false, tr("文件已删除或移动位置!"), tr("确定"), this, kIconError);
        return;
    }
    const QString ext = extensionOf(path);
    CSessionManager &session = CSessionManager::instance();
    // The extension is compared case-sensitively, so "GR" goes to openDocument.
    if (ext == QLatin1String("gr") || (withPlayers && ext == QLatin1String("ccr")))
        session.playRecording(path);
    else
        session.openDocument(path);
}

void CMyDownUI::openFolder(const QString &taskId)
{
    const QString path = QString::fromStdString(CDbManager::instance().GetDownRecord(taskId.toStdString()).filePath);
    const QString folder = QFileInfo(path).absolutePath();
    // The folder is opened only when the record has a path and its folder still exists.
    if (!path.isEmpty() && QFileInfo(folder).isDir())
        CSessionManager::instance().openDocument(folder);
}

// The box is modal and events keep arriving while it is open: the row is looked up again by its task id
// afterwards, and nothing happens when it is gone.
void CMyDownUI::deleteFinished(const QString &taskId)
{
    const int answer = CMessageBoxWnd::ShowMessageBox(true, tr("您确定要删除此项吗？"), tr("确定"), this,
                                                      kIconWarning);
    // Confirmed removes only the entry; ConfirmedWithDelete also deletes the file from disk.
    if (answer != CMessageBoxWnd::Confirmed && answer != CMessageBoxWnd::ConfirmedWithDelete)
        return;
    const DownTaskRecord row = CDbManager::instance().GetDownRecord(taskId.toStdString());
    if (m_finished->rowOf(taskId) < 0 || row.fileStatus != 1)
        return;
    m_finished->removeTask(taskId);
    // When the deletion left the list empty, no search is running and the box still holds text,
    // the box is cleared without running search again.
    if (m_finished->rowCount() == 0 && !m_finished->searching() && !m_search->text().isEmpty()) {
        const QSignalBlocker blocker(m_search);
        m_search->clear();
    }
    if (answer == CMessageBoxWnd::ConfirmedWithDelete)
        QFile::remove(QString::fromStdString(row.filePath));
    // row was read before the model removal, so its uid and path are still at hand here.
    CDbManager::instance().DeleteDownRecord(row.uid);
}

void CMyDownUI::startTask(const QString &taskId, bool fromZero)
{
    const DownTaskRecord r = CDbManager::instance().GetDownRecord(taskId.toStdString());
    if (r.uid.empty())
        return;
    // A retry starts from zero: the partial file and any complete file are deleted, and the record
    // is reset to 0 bytes, status 0 and 0 % before the task is added again.
    if (fromZero) {
        const QString path = QString::fromStdString(r.filePath);
        QFile::remove(PartFilePath(path));
        QFile::remove(path);
        DownTaskRecord fresh = r;
        fresh.currSize = fresh.totleSize = 0;
        fresh.fileStatus = 0;
        fresh.down_curr_percent = 0;
        CDbManager::instance().SaveDownRecord(fresh);
    }
    // When the manager takes the task, the row shows Waiting or Running at once instead of waiting
    // for the manager's event; when it refuses, the row stays as it was.
    if (CDownManager::instance().AddDownTask(
            QString::fromStdString(r.fileName), taskId, QString::fromStdString(r.fileUrl),
            QString::fromStdString(r.scheduleSerialNum), QString::fromStdString(r.lectureSerialNum),
            r.currentScheduleId, r.isStandardClass, 1, std::string()))
        m_unfinished->setState(taskId, CDownManager::instance().IsDownTaskWaiting(taskId)
                                           ? UnfinishedDownloadsModel::State::Waiting
                                           : UnfinishedDownloadsModel::State::Running);
}

void CMyDownUI::pauseTask(const QString &taskId)
{
    CDownManager::instance().PauseDownTask(taskId);
    // The row turns Idle right away, without waiting for an event from the manager.
    m_unfinished->setState(taskId, UnfinishedDownloadsModel::State::Idle);
}

void CMyDownUI::deleteTask(const QString &taskId)
{
    const int answer = CMessageBoxWnd::ShowMessageBox(false, tr("您确定要删除此任务吗？"), tr("确定"), this,
                                                      kIconWarning);
    // The row is checked again after the modal box because events may have removed it meanwhile;
    // only Confirmed goes on.
    if (answer != CMessageBoxWnd::Confirmed || m_unfinished->rowOf(taskId) < 0)
        return;
    CDownManager::instance().DeleteDownTask(taskId);
    // The task leaves the manager before its row leaves the model.
    m_unfinished->removeTask(taskId);
}

} // namespace kelo
