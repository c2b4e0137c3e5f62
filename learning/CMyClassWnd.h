#pragma once

#include "download/DownTaskRecord.h"
#include "platform/ui/SkinWindow.h"

#include <QDate>

class CMyClassUI;
class CMyNotesUI;
namespace kelo {
class CMyDateUI;
class CCourseListUI;
class CMyDownUI;
}

// The learning centre ("Class_Wnd", "青禾学习中心"): the strip of five tab options on the left and the tab
// layout of the five views (schedule, classes, videos, downloads, notices). The main window creates it once;
// closing hides it. It is the hub for the download events: the finish bookkeeping of a replay runs here
// first, then the views get each event as a signal, on the UI thread.
class CMyClassWnd : public kelo::ui::SkinWindow
{
    Q_OBJECT
public:
    enum Tab { Schedule = 0, Classes = 1, Videos = 2, Downloads = 3, Notices = 4 };

    explicit CMyClassWnd(QWidget *owner = nullptr);

    // 0 "opn_learn", 1 "opn_course", 2 "opn_video", 3 "opn_down"; any other index "opn_course".
    void SelectTab(int index);
    // The page shown, -1 before the first selection.
    int currentTab() const { return m_currentTab; }
    CMyClassUI *classView() const { return m_classView; }
    kelo::CMyDateUI *dateView() const { return m_dateView; }
    // A class reminder's click: the schedule tab, turned to the course's day with that day's pop-up open.
    void showCourseDay(const QDate &day);

    // A class paid by instalment whose rest is due: the class-expired notice with its pay page; without a pay
    // page only a log line.
    void showInstalmentNotice(const QString &payUrl);

signals:
    // The download events, after the window's own bookkeeping (UI thread).
    void downAddTask(const kelo::DownTaskRecord &record);
    void downProgress(const QString &taskId, int percent);
    void downFinished(const QString &taskId, int code);
    void downFailed(const QString &taskId, const QString &reason);

protected:
    QString layoutName() const override { return QStringLiteral("Class_Wnd"); }
    QWidget *createControl(const QString &tag, QWidget *parent) override;
    void initWindow() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void connectDownloads();
    void hostCourseList();
    void hostMaterials(kelo::CCourseListUI *list);
    void onOption(const QString &name, bool checked);
    void onDownFinished(const QString &taskId, int code);
    void onDiskSpaceLow();

    CMyClassUI *m_classView = nullptr;
    kelo::CMyDateUI *m_dateView = nullptr;
    kelo::CMyDownUI *m_downView = nullptr;
    CMyNotesUI *m_notesView = nullptr;
    int m_currentTab = -1;
};
