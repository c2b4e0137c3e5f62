#pragma once

#include "learning/model/CourseCountdown.h"
#include "learning/model/CourseListModel.h"
#include "platform/http/HttpRequest.h"
#include "platform/ui/SkinView.h"

#include <QPointer>

class QListView;

namespace kelo {

// Which download keys have their finished file on disk: the finished rows are read once for a whole list.
OnDiskCheck finishedDownloads();

// The class whose courses the list shows, as the class list knows it.
struct CourseListClass
{
    int classId = 0;
    int classStudentId = 0;
    QString cs; // the online textbook's class token
    int classSku = 0;
};

// The course list of the class view: the class's chapters and courses, the class-level panels that replace
// them (expired, suspended, dropped out, instalments), the countdown that opens a classroom at its entry
// time, every course action (classroom, replay, courseware and replay downloads, homework, upgrade), and the
// audit list that replaces the course list until "back". The class window hosts it, forwards the download
// events to it and answers its signals.
class CCourseListUI : public ui::SkinView
{
    Q_OBJECT
public:
    using Button = CourseListModel::Button;

    explicit CCourseListUI(QWidget *parent = nullptr);
    ~CCourseListUI() override;

    // Makes a class current and asks for its courses; a reply for a class no longer current is dropped.
    void loadClassCourse(const CourseListClass &klass);
    void loadClassCourse(int classId, int classStudentId);
    // Shows the courses of another class of the same course in place of the list, until backToCourses().
    void loadAuditClass(int classId);
    void backToCourses();
    // The day-course window's download of a course button (the replay download without its checks).
    void startCourseDownload(const DownParameter &param);

    // What a click on a painted button does (the delegate's clicks come here).
    void press(bool audit, int row, Button button);
    // The action of a button of a row that may belong to another list (the day-course window's rows).
    void act(const CourseRow &row, Button button);

    // Shows a course-list reply body (empty: the request failed) in the class's list or the audit list.
    void showReply(bool audit, const std::string &body);
    // The same with the reply already read (nothing: the request failed or its reply was unreadable).
    void showReply(bool audit, std::optional<ClassChapter> classChapter);

    // Tests drive the countdowns' clock.
    void setClock(const CourseCountdown::Clock &clock);

    bool isLoaded() const { return m_loaded; }
    int auditClassId() const { return m_auditClassId; }
    const CourseListModel &courses() const { return m_own; }
    const CourseListModel &auditCourses() const { return m_audit; }
    const CourseCountdown &countdown(bool audit) const { return audit ? m_auditCountdown : m_ownCountdown; }
    QListView *listView(bool audit) const;

public slots:
    // Download events of the class window (the download manager's notifier).
    void onDownProgress(const QString &key, int percent);
    void onDownFinished(const QString &key, int code);
    void onDownFailed(const QString &key, const QString &reason);
    void onDownRefused(const QString &key);

signals:
    // While a list is being fetched (the class view's header shows its animation).
    void loadingChanged(bool loading);
    // The current class's instalment state and pay page from its course list.
    void classInstalment(int classFenqiIndex, const QString &payUrl);
    // An instalment class's course action: the class window shows the class-expired notice with the pay page.
    void fenqiPay(const QString &payUrl);
    // The homework window: with a homework and its title, or with only a message.
    void homeworkWindow(const kelo::HomeWorkParam &homework, const QString &title);
    void homeworkMessage(const QString &message);
    // A list reply was shown (rows of the list that changed).
    void coursesShown(bool audit, int rows);
    // A reply for a list that is no longer the one asked for arrived and was dropped.
    void staleReplyDropped();

protected:
    QString layoutName() const override { return QStringLiteral("Class_Course_List"); }
    void initView() override;

private:
    void request(const std::string &pathAndQuery, bool audit);
    // A read reply of request number `generation`; dropped when a later request has been made.
    void showRead(bool audit, quint64 generation, std::optional<ClassChapter> classChapter, bool noAnswer);
    // The information panel saying that the list did not arrive.
    void showNoAnswer();
    void showPanel(ClassPanel panel, const ClassChapter &classChapter);
    void fillList(bool audit, const ClassChapter &classChapter);
    void setLoading(bool loading);
    CourseListModel &model(bool audit) { return audit ? m_audit : m_own; }
    CourseCountdown &timer(bool audit) { return audit ? m_auditCountdown : m_ownCountdown; }

    // Course actions.
    void play(const DownParameter &param);
    void courseware(const DownParameter &param);
    void replayDownload(const DownParameter &param);
    void homework(const HomeWorkParam &homework);
    void upgrade(const CourseRow &row);
    void checkFinished(const HomeWorkParam &homework);
    // A homework the student may do now: the AI state, the homework window or the practice page.
    void openHomework(const HomeWorkParam &homework);
    void aiHomework(const HomeWorkParam &homework);
    void openPractice(const HomeWorkParam &homework);
    // A homework request that brought no answer the client can read: the homework message says so.
    void tellNoAnswer(const http::HttpReply &reply);
    void askReplayAddress(const DownParameter &param);
    void addDownload(const DownParameter &param, int provider, const std::string &liveDownId);
    void reportCourseware(const QString &key);
    bool plannedAndSaid(const DownParameter &param);
    // A download button that does not act: no record, an instalment class (asks to pay), a planned audit download.
    bool heldBack(const DownParameter &param);
    // Runs a reply handler on the UI thread while this view lives.
    http::Completion onUiThread(std::function<void(const http::HttpReply &)> handler);

    CourseListModel m_own;
    CourseListModel m_audit;
    CourseCountdown m_ownCountdown;
    CourseCountdown m_auditCountdown;
    CourseListClass m_class;
    int m_classFenqiIndex = 0; // the current class's instalment state, for the audit list
    QString m_payUrl;
    int m_auditClassId = 0;
    bool m_loaded = false;
    quint64 m_generation = 0; // the current request; older replies are dropped
};

} // namespace kelo
