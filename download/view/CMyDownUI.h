#pragma once

#include "download/DownTaskRecord.h"
#include "download/IDownCommon.h"
#include "download/view/DownloadDelegates.h"
#include "platform/ui/SkinView.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace kelo {

class DownloadNotifier;
class FinishedDownloadsModel;
class UnfinishedDownloadsModel;

// The downloads page of the class window ("Class_DownUI"): the finished downloads (newest first, twelve at a
// time, with a live name search) and the unfinished ones (progress, speed, time left, start, pause, retry,
// delete). Both lists are models painted by a delegate. The class window forwards the download events to
// the On… slots (or connects a notifier with followNotifier()); every action goes to the download manager.
class CMyDownUI : public ui::SkinView, public IDownCommon
{
    Q_OBJECT
public:
    explicit CMyDownUI(QWidget *parent = nullptr);
    ~CMyDownUI() override;

    // Shows the finished downloads sub-tab, loaded afresh (what the class window does when it opens the page).
    void selectFirstTab();
    // Connects every event of the manager's notifier to this view.
    void followNotifier(DownloadNotifier *notifier);

    FinishedDownloadsModel *finishedModel() const { return m_finished; }
    UnfinishedDownloadsModel *unfinishedModel() const { return m_unfinished; }
    DownloadDelegate *delegate(DownloadDelegate::Kind kind) const;

    void DownProgress(const QString &taskId, int value, int second) override;

public slots:
    void OnDownAddTask(const kelo::DownTaskRecord &record);
    void OnDownProgress(int percent, const QString &taskId);
    void OnDownFinished(const QString &taskId);
    void OnDownWaiting(const kelo::DownTaskRecord &record);
    void OnDownFailed(const QString &taskId, const QString &reason);
    void OnDownRetrying(const QString &taskId, int attempt, int delayMs);

protected:
    QString layoutName() const override { return QStringLiteral("Class_DownUI"); }
    void initView() override;

private:
    void showFinished();
    void showUnfinished();
    void search(const QString &text);
    void onAction(const QString &taskId, DownAction action);
    void openFinished(const QString &taskId, bool withPlayers);
    void openFolder(const QString &taskId);
    void deleteFinished(const QString &taskId);
    void startTask(const QString &taskId, bool fromZero);
    void pauseTask(const QString &taskId);
    void deleteTask(const QString &taskId);
    void updateFinishedPage();
    void updateUnfinishedPage();
    void restoreSelection();

    FinishedDownloadsModel *m_finished = nullptr;
    UnfinishedDownloadsModel *m_unfinished = nullptr;
    DownloadDelegate *m_finishedDelegate = nullptr;
    DownloadDelegate *m_unfinishedDelegate = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QListView *m_finishedList = nullptr;
    QListView *m_unfinishedList = nullptr;
    QLineEdit *m_search = nullptr;
    QWidget *m_more = nullptr;
    QLabel *m_noFinished = nullptr;
    QLabel *m_noUnfinished = nullptr;
    QAbstractButton *m_finishedOption = nullptr;
    QAbstractButton *m_unfinishedOption = nullptr;
    QString m_selectedFinished; // the task the user selected last
};

} // namespace kelo
