/*
 * Loads a class's course list, turns each reply into either a class panel or a filled row list,
 * and keeps two lists: the class's own and an audited class's. Every fetch goes through request(),
 * which parses the reply on a pool thread and hands the result to the UI thread. There, showRead
 * drops the result if m_generation has moved on. showReply then sets which list and buttons are
 * visible, chooses the panel for the own list, and copies the own class's instalment state onto
 * audit rows. fillList builds rows against a one-time on-disk check and restarts that list's
 * countdown; the countdown's due signal unlocks a classroom, and the onDown* slots pass download
 * events to both lists.
 */
#include "learning/course/CCourseListUI.h"

#include "download/CDbManager.h"
#include "learning/audit/CAuditClassWnd.h"
#include "learning/course/CourseRowDelegate.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/base/UiThread.h"
#include "platform/ui/Skin.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "service/ServiceReply.h"
#include "service/ServiceRequest.h"

#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QThreadPool>

#include <limits>

namespace kelo {

namespace {

const char *panelPicture(ClassPanel panel)
{
    // Only the four picture panels have an image. Every other panel, Courses and the info panels
    // included, yields nullptr, which showPanel uses to hide the picture area.
    switch (panel) {
    case ClassPanel::Expired:
        return "Class_ClassUI_VipStop.png";
    case ClassPanel::DroppedOut:
        return "Class_ClassUI_Drop.png";
    case ClassPanel::Instalment301:
        return "Class_ClassUI_Fq301.png";
    case ClassPanel::Instalment302:
        return "Class_ClassUI_Fq302.png";
    default:
        return nullptr;
    }
}

} // namespace

OnDiskCheck finishedDownloads()
{
    QHash<QString, QString> paths;
    // All downloaded records are read once, from offset 0 with a count up to INT_MAX, into a
    // key-to-path map; a duplicate uid keeps the later path because insert replaces.
    for (const DownTaskRecord &r : CDbManager::instance().GetDownloadedRecords(0, std::numeric_limits<int>::max()))
        paths.insert(QString::fromStdString(r.uid), QString::fromStdString(r.filePath));
    // The returned check tests whether the file exists each time it is called, so a file deleted
    // after the read counts as absent.
    return [paths = std::move(paths)](const QString &key) {
        const auto found = paths.constFind(key);
        return found != paths.constEnd() && QFileInfo::exists(*found);
    };
}

CCourseListUI::CCourseListUI(QWidget *parent)
    : SkinView(parent)
{
    // Each countdown unlocks classrooms only in its own list, so clearing one list never cancels
    // the other list's timers.
    connect(&m_ownCountdown, &CourseCountdown::due, this, [this](int row) { m_own.unlockClassroom(row); });
    connect(&m_auditCountdown, &CourseCountdown::due, this, [this](int row) { m_audit.unlockClassroom(row); });
}

CCourseListUI::~CCourseListUI() = default;

void CCourseListUI::initView()
{
    // Both list views are set up the same way. A layout lacking one of them skips it, and each
    // delegate's clicks carry the audit flag of their own view to press.
    for (bool audit : {false, true}) {
        QListView *view = listView(audit);
        if (!view)
            continue;
        // The delegate is parented to the view, so it is deleted with it.
        auto *delegate = new CourseRowDelegate(view);
        view->setModel(&model(audit));
        view->setItemDelegate(delegate);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->viewport()->setAttribute(Qt::WA_Hover);
        delegate->takeKeys(view);
        connect(delegate, &CourseRowDelegate::clicked, this,
                [this, audit](int row, Button button) { press(audit, row, button); });
    }
    onClick(QStringLiteral("btn_back_class"), [this] { backToCourses(); });
    onClick(QStringLiteral("btn_audit_class"), [this] {
        // Nothing can be audited before a class is loaded. The chooser must return 1 and a
        // non-zero class for an audit list to load.
        if (m_class.classId == 0)
            return;
        CAuditClassWnd audit(m_class.classId, window());
        if (audit.exec() == 1 && audit.chosenClass() != 0)
            loadAuditClass(audit.chosenClass());
    });
    onClick(QStringLiteral("btn_info_action"), [this] {
        // The target is the button's userData property, which showPanel sets to the site address
        // or the instalment pay page.
        const QString address = find<QPushButton>(QStringLiteral("btn_info_action"))->property("userData").toString();
        if (!address.isEmpty())
            CSessionManager::instance().SafeOpenUrl(address);
    });
    onClick(QStringLiteral("opn_class_learn"), [this] {
        // The online textbook needs the class, its cs token and a positive sku; if any is missing
        // the button does nothing.
        if (m_class.classId == 0 || m_class.cs.isEmpty() || m_class.classSku <= 0)
            return;
        const QString address = QString::fromStdString(CUserManager::instance().user().ucDomainPath)
            + QStringLiteral("userLiveCourse?cs=") + m_class.cs + QStringLiteral("&sku=")
            + QString::number(m_class.classSku) + QStringLiteral("&nav=1#/teaching");
        KLOG_INFO << "在线教材 URL:[" << address << "]";
        CSessionManager::instance().SafeOpenUrl(address);
    });
}

QListView *CCourseListUI::listView(bool audit) const
{
    return findOptional<QListView>(audit ? QStringLiteral("list_audit_course") : QStringLiteral("list_course"));
}

void CCourseListUI::setClock(const CourseCountdown::Clock &clock)
{
    m_ownCountdown.setClock(clock);
    m_auditCountdown.setClock(clock);
}

void CCourseListUI::loadClassCourse(int classId, int classStudentId)
{
    CourseListClass klass;
    klass.classId = classId;
    klass.classStudentId = classStudentId;
    loadClassCourse(klass);
}

void CCourseListUI::loadClassCourse(const CourseListClass &klass)
{
    // Everything tied to the previous class is reset before asking: both lists, both countdowns
    // and the audit class. Rows of the old class therefore cannot be clicked while the new list
    // loads.
    create();
    m_class = klass;
    m_loaded = false;
    m_auditClassId = 0;
    m_ownCountdown.clear();
    m_auditCountdown.clear();
    m_own.clear();
    m_audit.clear();
    const std::string userId = CUserManager::instance().user().userId;
    request("course/courseList?userId=" + userId + "&classId=" + std::to_string(klass.classId)
                + "&classStudentId=" + std::to_string(klass.classStudentId),
            false);
}

void CCourseListUI::loadAuditClass(int classId)
{
    // The own list and m_class stay as they are; only the audit side is cleared. classStudentId is
    // sent only when the current class has one.
    create();
    m_loaded = false;
    m_auditClassId = classId;
    m_auditCountdown.clear();
    m_audit.clear();
    std::string path = "course/auditCourseList?userId=" + CUserManager::instance().user().userId
        + "&classId=" + std::to_string(classId);
    if (m_class.classStudentId != 0)
        path += "&classStudentId=" + std::to_string(m_class.classStudentId);
    request(path, true);
}

void CCourseListUI::backToCourses()
{
    // No new request is made: the own list is shown as it was, and audit data is dropped so a
    // later audit starts empty.
    m_auditClassId = 0;
    m_auditCountdown.clear();
    m_audit.clear();
    listView(false)->show();
    listView(true)->hide();
    find(QStringLiteral("btn_audit_class"))->show();
    find(QStringLiteral("btn_back_class"))->hide();
}

// The reply is read on a pool thread (a class of a thousand courses takes tens of milliseconds to read); the
// UI thread only fills the list.
void CCourseListUI::request(const std::string &pathAndQuery, bool audit)
{
    // Each request takes a new generation number. With requests 5 and 6 in flight, reply 5 arrives
    // carrying 5 while m_generation is 6, so showRead drops it; only the last class asked for is
    // shown.
    const quint64 generation = ++m_generation;
    setLoading(true);
    const QPointer<CCourseListUI> guard(this);
    service::send(service::clientApiCall(
        pathAndQuery,
        [guard, audit, generation](const http::HttpReply &reply) {
            QThreadPool::globalInstance()->start(
                [guard, audit, generation, body = reply.succeeded() ? reply.body : std::string()] {
                    std::optional<ClassChapter> read = body.empty() ? std::nullopt : readClassChapter(body);
                    // noAnswer is computed only when nothing was read, so a readable list never
                    // brings up the no-answer panel.
                    const bool noAnswer = !read && noServiceAnswer(body);
                    postTo(guard, [guard, audit, generation, read = std::move(read), noAnswer]() mutable {
                        guard->showRead(audit, generation, std::move(read), noAnswer);
                    });
                });
        },
        20000));
}

void CCourseListUI::showRead(bool audit, quint64 generation, std::optional<ClassChapter> classChapter, bool noAnswer)
{
    if (generation != m_generation) {
        KLOG_INFO << "a course list of a class no longer current was dropped";
        emit staleReplyDropped();
        return;
    }
    // The reply is shown even when nothing was read, so visibility and the loading state are
    // reset; after that, the no-answer panel replaces the class panels.
    showReply(audit, std::move(classChapter));
    if (noAnswer)
        showNoAnswer();
}

void CCourseListUI::showNoAnswer()
{
    for (const char *name : {"ver_class_true", "ver_class_false", "ver_class_fenqi"})
        find(QString::fromLatin1(name))->setVisible(false);
    find(QStringLiteral("ver_class_info"))->setVisible(true);
    find<QLabel>(QStringLiteral("lab_info_content"))->setText(tr("网络不给力，课程列表没有取到，请稍后重试"));
    find(QStringLiteral("btn_info_action"))->setVisible(false);
}

http::Completion CCourseListUI::onUiThread(std::function<void(const http::HttpReply &)> handler)
{
    // The handler and the reply are both captured by value, so both outlive the network callback
    // that delivered the reply.
    return [guard = QPointer<CCourseListUI>(this), handler = std::move(handler)](const http::HttpReply &reply) {
        postTo(guard, [handler, reply] { handler(reply); });
    };
}

void CCourseListUI::setLoading(bool loading)
{
    emit loadingChanged(loading);
}

void CCourseListUI::showReply(bool audit, const std::string &body)
{
    // An empty body means the request failed; it is shown as no chapter, without parsing.
    showReply(audit, body.empty() ? std::nullopt : readClassChapter(body));
}

void CCourseListUI::showReply(bool audit, std::optional<ClassChapter> classChapter)
{
    create();
    // Loading ends and the right list and buttons become visible before the reply is checked, so
    // even a failed reply leaves the list that was asked for on screen.
    setLoading(false);
    find(QStringLiteral("btn_audit_class"))->setVisible(!audit);
    find(QStringLiteral("btn_back_class"))->setVisible(audit);
    listView(false)->setVisible(!audit);
    listView(true)->setVisible(audit);
    if (!classChapter)
        return;
    if (audit) {
        // the audited class's courses take the instalment state of the student's own class
        for (ClassChapter::Chapter &chapter : classChapter->chapters)
            for (CourseModel &course : chapter.courses) {
                course.classFenqiIndex = m_classFenqiIndex;
                course.payUrl = m_payUrl;
            }
        fillList(true, *classChapter);
        return;
    }
    // Only the own list chooses a class panel. Unless the panel is Courses, the rows and the
    // stored instalment state stay as last set.
    const ClassPanel panel = choosePanel(*classChapter);
    showPanel(panel, *classChapter);
    if (panel != ClassPanel::Courses)
        return;
    // These are stored before any audit list is filled, because audit rows copy these values.
    m_classFenqiIndex = classChapter->classFenqiIndex;
    m_payUrl = classChapter->payUrl;
    emit classInstalment(m_classFenqiIndex, m_payUrl);
    fillList(false, *classChapter);
}

void CCourseListUI::showPanel(ClassPanel panel, const ClassChapter &cc)
{
    // Suspended and InstalmentOverdue use the info panel with a message and an action button. The
    // picture panels show the error picture. ver_class_fenqi is always hidden here.
    const bool info = panel == ClassPanel::Suspended || panel == ClassPanel::InstalmentOverdue;
    const char *picture = panelPicture(panel);
    find(QStringLiteral("ver_class_true"))->setVisible(panel == ClassPanel::Courses);
    find(QStringLiteral("ver_class_false"))->setVisible(picture != nullptr);
    find(QStringLiteral("ver_class_fenqi"))->setVisible(false);
    find(QStringLiteral("ver_class_info"))->setVisible(info);
    if (picture)
        find<QLabel>(QStringLiteral("con_class_err"))->setPixmap(ui::skin::pixmap(QString::fromLatin1(picture), devicePixelRatioF()));
    if (!info)
        return;
    auto *action = find<QPushButton>(QStringLiteral("btn_info_action"));
    action->setVisible(true);
    auto *content = find<QLabel>(QStringLiteral("lab_info_content"));
    if (panel == ClassPanel::Suspended) {
        content->setText(tr("本班级暂时无法进入，请前往官网联系教务"));
        action->setText(tr("前往官网"));
        // The site address is the deploy setting hosts/allCourse with class/allCourse appended.
        action->setProperty("userData", DeploySettings::current().value(QStringLiteral("hosts/allCourse"))
                                            + QStringLiteral("class/allCourse"));
    } else {
        content->setText(tr("本班级分期已过期,请补款后继续学习"));
        action->setText(tr("去补款"));
        action->setProperty("userData", cc.payUrl);
    }
}

void CCourseListUI::fillList(bool audit, const ClassChapter &classChapter)
{
    // finishedDownloads() is read once per fill, so each row records whether its files were
    // present at this moment.
    BuiltCourseList built = buildCourseRows(classChapter, audit, finishedDownloads());
    CourseListModel &list = model(audit);
    list.setRows(std::move(built.rows));
    CourseCountdown &countdown = timer(audit);
    // The old timers are cleared before the new countdowns are added, because their row numbers
    // refer to the new rows.
    countdown.clear();
    for (const auto &[row, seconds] : built.countdown)
        countdown.add(row, seconds);
    // each list keeps its own base time and timer
    countdown.start();
    // A negative selectRow leaves the view's current index as it was.
    if (built.selectRow >= 0)
        listView(audit)->setCurrentIndex(list.index(built.selectRow));
    m_loaded = true;
    emit coursesShown(audit, list.rowCount());
}

void CCourseListUI::onDownProgress(const QString &key, int percent)
{
    // A negative percent goes to both lists as a finish with code -1 instead of as progress.
    if (percent < 0) {
        m_own.downloadFinished(key, -1);
        m_audit.downloadFinished(key, -1);
        return;
    }
    m_own.downloadProgress(key, percent);
    m_audit.downloadProgress(key, percent);
}

void CCourseListUI::onDownFinished(const QString &key, int code)
{
    // The event carries only the key, not the list it belongs to, so both lists get it. Keys
    // starting with "ppt" are also reported through reportCourseware.
    m_own.downloadFinished(key, code);
    m_audit.downloadFinished(key, code);
    if (key.startsWith(QLatin1String("ppt")))
        reportCourseware(key);
}

void CCourseListUI::onDownRefused(const QString &key)
{
    // A refused start is shown as a failure, with its own message.
    onDownFailed(key, tr("无法下载该文件(空间不足或文件无效)"));
}

void CCourseListUI::onDownFailed(const QString &key, const QString &reason)
{
    m_own.downloadFailed(key, reason);
    m_audit.downloadFailed(key, reason);
}

} // namespace kelo
