#include "app/DemoWalk.h"

#include "chat/CChartWnd.h"
#include "chat/ChatWindows.h"
#include "chat/VChatUI.h"
#include "chat/composer/CFaceWnd.h"
#include "chat/composer/CKeloRichEdit.h"
#include "chat/composer/ChatComposer.h"
#include "chat/voice/VoiceComposer.h"
#include "controls/capture/CClipImageWnd.h"
#include "controls/capture/CScrCaptureWnd.h"
#include "learning/calendar/CDataCourseWnd.h"
#include "learning/calendar/CMyDateUI.h"
#include "learning/calendar/CalendarGrid.h"
#include "learning/course/CCourseListUI.h"
#include "learning/notice/CMyNotesUI.h"
#include "platform/base/Log.h"
#include "platform/im/ImTools.h"
#include "platform/im/VoiceRecorder.h"
#include "service/CUserManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace kelo {

namespace {

constexpr int kPollMs = 100;
constexpr int kStepTimeoutMs = 30000;
constexpr int kVoiceWaitMs = 20000; // for the microphone's first two seconds

// The visible controls and actions of that name in the visible windows (each once).
QObjectList visibleNamed(const QString &name)
{
    QObjectList found;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (top->objectName() == name)
            found.append(top);
        for (QObject *child : top->findChildren<QObject *>(name)) {
            const auto *widget = qobject_cast<QWidget *>(child);
            const auto *action = qobject_cast<QAction *>(child);
            // a widget is counted under its own window, an action under every window it is found in once
            const bool shown = widget ? widget->isVisible() && widget->window() == top : action && action->isVisible();
            if (shown && !found.contains(child))
                found.append(child);
        }
    }
    return found;
}

// Why the walk must stop (a step pressed a name that is missing or ambiguous); empty while all is well.
QString &walkFault()
{
    static QString fault;
    return fault;
}

// The one visible control or action of that name; none when there is none or more than one.
QObject *findNamed(const QString &name)
{
    const QObjectList found = visibleNamed(name);
    return found.size() == 1 ? found.front() : nullptr;
}

QWidget *visibleWindow(const char *className)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->inherits(className))
            return top;
    }
    return nullptr;
}

// Presses the one visible control or action of that name. A missing or ambiguous name stops the walk: a step
// that means one of several same-named controls finds it inside its window.
bool press(const QString &name)
{
    const QObjectList found = visibleNamed(name);
    if (found.size() != 1) {
        walkFault() = found.isEmpty() ? QStringLiteral("no visible control named [%1]").arg(name)
                                      : QStringLiteral("%1 visible controls named [%2]: the step must name its window")
                                            .arg(found.size())
                                            .arg(name);
        KLOG_ERROR << "demo: " << walkFault();
        return false;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(found.front())) {
        button->click();
        return true;
    }
    if (auto *action = qobject_cast<QAction *>(found.front())) {
        action->trigger();
        return true;
    }
    walkFault() = QStringLiteral("[%1] is no button or action").arg(name);
    KLOG_ERROR << "demo: " << walkFault();
    return false;
}

void type(const QString &name, const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(findNamed(name)))
        edit->setText(text);
}

void closeWindow(const char *className)
{
    if (QWidget *window = visibleWindow(className))
        window->close();
}

void closeMenus()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && (qobject_cast<QMenu *>(top) || top->windowFlags().testFlag(Qt::Popup)))
            top->hide();
    }
}

// The class window shows the student's current class.
bool classListShown()
{
    const auto *name = qobject_cast<QLabel *>(findNamed(QStringLiteral("lab_class_name")));
    return name && !name->text().isEmpty();
}

constexpr qint64 kChatWaitMs = 15000;

QElapsedTimer &chatOpened()
{
    static QElapsedTimer timer;
    return timer;
}

qint64 chatOpenFor() { return chatOpened().isValid() ? chatOpened().elapsed() : 0; }

// Messages and notification lines in the open team chat.
int teamChatEntries()
{
    kelo::chat::CChartWnd *chat = kelo::chat::ChatWindows::find("t101");
    return chat ? chat->chat()->model().rowCount() : 0;
}

kelo::chat::CKeloRichEdit *teamInput()
{
    kelo::chat::CChartWnd *chat = kelo::chat::ChatWindows::find("t101");
    return chat ? chat->chat()->input() : nullptr;
}

// A key typed into the team chat's input box, as the keyboard would.
void typeInChat(Qt::Key key, const QString &text)
{
    if (kelo::chat::CKeloRichEdit *input = teamInput()) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(input, &press);
    }
}

// The composer: a text with an emoticon, then "@" opens the picker over the managers.
void composeInChat()
{
    kelo::chat::CKeloRichEdit *input = teamInput();
    if (!input)
        return;
    input->setFocus();
    input->insertTextAtCaret(QStringLiteral("老师好"));
    input->insertEmoticon(QStringLiteral("[微笑]"));
    input->insertTextAtCaret(QStringLiteral("第 5 题请看一下 "));
    typeInChat(Qt::Key_At, QStringLiteral("@"));
}

void openFaceWindow()
{
    if (kelo::chat::CChartWnd *chat = kelo::chat::ChatWindows::find("t101"))
        chat->chat()->composer()->faceWindow()->showBeside(chat->findChild<QWidget *>(QStringLiteral("btn_face")));
}

void sendFirstSticker()
{
    kelo::chat::CChartWnd *chat = kelo::chat::ChatWindows::find("t101");
    kelo::chat::CFaceWnd *face = chat ? chat->chat()->composer()->faceWindow() : nullptr;
    if (!face)
        return;
    face->selectTab(1);
    if (auto *sticker = face->findChild<QAbstractButton *>(QStringLiteral("btn_sticker")))
        sticker->click();
}

kelo::chat::VoiceComposer *teamVoice()
{
    kelo::chat::CChartWnd *chat = kelo::chat::ChatWindows::find("t101");
    return chat ? chat->chat()->voice() : nullptr;
}

// Voice needs a microphone and the codecs: `make demo` starts a private sound server with a tone on a virtual
// microphone; without one the voice steps are left out (the composer would say why in a message box).
bool voiceUsable()
{
    return teamVoice() && !kelo::im::VoiceRecorder::captureDevices().empty()
        && kelo::im::VoiceRecorder::missingFormats().empty();
}

QElapsedTimer &voiceHeld()
{
    static QElapsedTimer timer;
    return timer;
}

// Space held (or released) in the voice panel, as the keyboard would.
void spaceInVoicePanel(QEvent::Type type)
{
    if (kelo::chat::VoiceComposer *voice = teamVoice()) {
        QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(voice, &key);
    }
}

void openChatTab(int tab)
{
    if (kelo::chat::CChartWnd *chat = kelo::chat::ChatWindows::find("t101"))
        chat->openTab(tab);
}

// A left-button event at a point of the widget, as the mouse would send it.
void mouse(QWidget *widget, QEvent::Type type, QPoint pos)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void drag(QWidget *widget, QPoint from, QPoint to, bool release = true)
{
    mouse(widget, QEvent::MouseButtonPress, from);
    mouse(widget, QEvent::MouseMove, (from + to) / 2);
    mouse(widget, QEvent::MouseMove, to);
    if (release)
        mouse(widget, QEvent::MouseButtonRelease, to);
}

// The signed-in account's picture folder, where sent screenshots and thumbnails go.
QString accountImageFolder()
{
    const std::string data = kelo::im::tools::userAppDataDir(kelo::CUserManager::instance().imAccount());
    return data.empty() ? QString() : QString::fromStdString(data) + QStringLiteral("image");
}

// The resident memory of this process, from /proc.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The notices view of the class window while it is shown.
CMyNotesUI *notesView()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *view = top->isVisible() ? top->findChild<CMyNotesUI *>() : nullptr)
            return view;
    return nullptr;
}

// The course list the walk uses: the one a class window shows, else the one the walk shows on its own.
CCourseListUI *courseList()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (auto *view = qobject_cast<CCourseListUI *>(top))
            return view;
        if (auto *view = top->findChild<CCourseListUI *>())
            return view;
    }
    return nullptr;
}

// The calendar of the class window shown.
CMyDateUI *calendar()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *view = top->isVisible() ? top->findChild<CMyDateUI *>() : nullptr)
            return view;
    return nullptr;
}

// Opens the pop-up of the calendar's first day with courses.
void openFirstMarkedDay()
{
    CMyDateUI *view = calendar();
    if (!view || view->grid()->marks().empty())
        return;
    view->openDay(view->grid()->marks().begin()->first);
}

// The row of the first course with courseware that is not on disk yet, in the list shown.
int coursewareRow(const CourseListModel &model)
{
    for (int r = 0; r < model.rowCount(); ++r) {
        const CourseRowState &s = model.row(r).state;
        if (model.row(r).kind == CourseRow::Kind::Course && s.ppt.enabled && !s.ppt.finished)
            return r;
    }
    return -1;
}

// The row of the first course that needs a class upgrade (whose button opens the upgrade offers).
int upgradeRow(const CourseListModel &model)
{
    for (int r = 0; r < model.rowCount(); ++r) {
        const CourseRow &row = model.row(r);
        if (takesClick(row, CourseButton::Upgrade) && row.state.upgradePayUrl.isEmpty())
            return r;
    }
    return -1;
}

// A modal window of the class view is up with some rows of that name in it.
bool modalFilled(const char *className, const char *rowName)
{
    const QWidget *window = visibleWindow(className);
    return window && !window->findChildren<QWidget *>(QString::fromLatin1(rowName)).isEmpty();
}

} // namespace

DemoWalk::DemoWalk(QString outDir, QObject *parent)
    : QObject(parent)
    , m_outDir(std::move(outDir))
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(kPollMs);
    connect(m_timer, &QTimer::timeout, this, &DemoWalk::poll);
    const auto always = [] { return true; };
    const auto shown = [](const char *cls) { return [cls] { return visibleWindow(cls) != nullptr; }; };
    m_steps = {
        {"login window", shown("CLoginWnd_UI"), [] {}, 800, "01-login"},
        {"QR page", always, [] { press("opt_qrcode"); }, 2000, "02-login-qrcode"},
        {"sign in", always,
         [] {
             press("opt_account");
             type("edit_user", QStringLiteral("13800000001"));
             type("edit_pwd", QStringLiteral("kelo123"));
             press("btn_login");
         },
         1000, "03-signing-in"},
        {"main window", shown("CMainChatWin"), [] {}, 1500, "04-main"},
        {"menu", always, [] { press("btn_set"); }, 600, "05-menu"},
        {"settings", always,
         [] {
             press("menu_sysset");
             closeMenus();
         },
         800, "06-settings"},
        {"feedback", always,
         [] {
             closeWindow("CSystemSetWnd");
             press("btn_set");
             press("menu_feedback");
             closeMenus();
         },
         800, "07-feedback"},
        {"about", always,
         [] {
             closeWindow("CFeedBackWnd");
             press("btn_set");
             press("menu_aboutus");
             closeMenus();
         },
         800, "08-about"},
        {"class window", always,
         [] {
             closeWindow("CAboutWnd");
             press("main_btn_class");
         },
         0, ""},
        {"class list", classListShown, [] {}, 800, "09-class-window"},
        {"courseware download", [] { return courseList() && courseList()->isLoaded(); },
         [this] {
             m_coursewareRow = coursewareRow(courseList()->courses());
             courseList()->press(false, m_coursewareRow, CourseListModel::Button::Ppt);
         },
         800, "10-course-list"},
        {"courseware on disk",
         [this] { return m_coursewareRow >= 0 && courseList()->courses().row(m_coursewareRow).state.ppt.finished; },
         [] { KLOG_INFO << "demo: courseware downloaded"; }, 500, "11-courseware-downloaded"},
        // The audit classes and the upgrade offers. Both are modal: each opens from a queued press, and the walk
        // goes on in its event loop until the next step closes it.
        {"audit window", always, [] { QTimer::singleShot(0, [] { press("btn_audit_class"); }); }, 0, ""},
        {"audit classes", [] { return modalFilled("kelo::CAuditClassWnd", "lab_audit_name"); }, [] {}, 800,
         "11b-audit-window"},
        {"upgrade window", always,
         [] {
             closeWindow("kelo::CAuditClassWnd");
             const int row = upgradeRow(courseList()->courses());
             if (row < 0)
                 walkFault() = QStringLiteral("no course of the class needs an upgrade");
             else
                 QTimer::singleShot(0, [row] { courseList()->press(false, row, CourseListModel::Button::Upgrade); });
         },
         0, ""},
        {"upgrade offers", [] { return modalFilled("kelo::CClassUpdateWnd", "op_classupgrade"); }, [] {}, 800,
         "11c-upgrade-window"},
        {"class menu", always,
         [] {
             closeWindow("kelo::CClassUpdateWnd");
             press("btn_more_class");
         },
         600, "12-class-menu"},
        {"schedule tab", always,
         [] {
             closeMenus();
             press("opn_learn");
         },
         600, "13-class-schedule"},
        {"day courses", [] { return calendar() && !calendar()->grid()->marks().empty(); }, openFirstMarkedDay, 800,
         "13b-day-courses"},
        {"downloads tab", always, [] { press("opn_down"); }, 800, "14-class-downloads"},
        {"videos tab", always, [] { press("opn_video"); }, 2000, "14b-class-videos"},
        {"notices tab", always, [] { press("opn_message"); }, 1200, "14c-class-notices"},
        {"notice cards", [] { return notesView() && notesView()->overview()->count() > 0; },
         [] { notesView()->openRow(0); }, 1200, "14d-class-notice-cards"},
        {"materials page", always,
         [] {
             press("opn_course");
             press("opn_class_data");
             press("opn_learn_jiangyi");
         },
         1200, "14e-class-materials"},
        // The team chat: the demo script has a teacher (another account, through the broker) post texts,
        // a picture, a file, a voice message and a sticker.
        {"team chat", always,
         [] {
             closeWindow("CAboutWnd");
             kelo::chat::ChatWindows::open("t101", true, QStringLiteral("精品班A01"));
             chatOpened().start();
         },
         1500, ""},
        // (without the demo script nobody writes: after a while the chat is photographed as it is)
        {"teacher's messages", [] { return teamChatEntries() >= 6 || chatOpenFor() > kChatWaitMs; }, [] {}, 2500,
         "15-team-chat"},
        {"chat history", always, [] { openChatTab(1); }, 1500, "16-chat-history"},
        {"announcements", always, [] { openChatTab(0); }, 1500, "17-chat-announcements"},
        {"composer and @-picker", always, composeInChat, 1200, "18-chat-at-picker"},
        {"mention chosen", always, [] { typeInChat(Qt::Key_Return, QStringLiteral("\r")); }, 300, ""},
        {"text sent", always,
         [] {
             if (teamInput() && !teamInput()->toPlainText().isEmpty()) // (without managers Enter sent it already)
                 typeInChat(Qt::Key_Return, QStringLiteral("\r"));
         },
         1500, "19-chat-text-sent"},
        {"face window", always, openFaceWindow, 1000, "20-chat-face-window"},
        {"sticker sent", always, sendFirstSticker, 1500, "21-chat-sticker-sent"},
        // A voice message: the voice mode, Space held until the microphone has delivered two seconds (its
        // source may start late), then released.
        {"voice recording", always,
         [] {
             if (!voiceUsable()) {
                 KLOG_WARN << "demo: no microphone or codecs, no voice message";
                 return;
             }
             teamVoice()->option()->click();
             spaceInVoicePanel(QEvent::KeyPress);
             voiceHeld().start();
         },
         300, ""},
        {"voice heard",
         [] {
             return !teamVoice() || !teamVoice()->isRecording() || teamVoice()->recordedMs() >= 2000
                 || voiceHeld().elapsed() > kVoiceWaitMs;
         },
         [] {}, 200, "21b-chat-voice-recording"},
        {"voice sent", always, [] { spaceInVoicePanel(QEvent::KeyRelease); }, 2500, ""},
        {"voice mode left", always,
         [] {
             if (teamVoice() && teamVoice()->option()->isChecked())
                 teamVoice()->option()->click();
         },
         800, "21c-chat-voice-sent"},
        // The screenshot tool over the desktop as it is: a selection around the chat, a rectangle, and an
        // arrow still being drawn.
        {"screenshot tool", always,
         [this] {
             auto *capture = new CScrCaptureWnd;
             capture->setAttribute(Qt::WA_DeleteOnClose);
             capture->setImageFolder(accountImageFolder());
             connect(capture, &CScrCaptureWnd::pictureReady, this,
                     [this](const QImage &, const QString &path) { m_capturedPicture = path; });
             connect(capture, &CScrCaptureWnd::finished, this, [this] { m_captureDone = true; });
             capture->showCapture();
             if (!capture->isVisible()) { // no picture of the screen here (the portal's would come later)
                 capture->close();
                 return;
             }
             QWidget *chat = kelo::chat::ChatWindows::find("t101");
             const QRect area = chat && chat->isVisible() ? chat->frameGeometry().adjusted(20, 20, -20, -20)
                                                         : QRect(100, 100, 600, 400);
             const QRect local(capture->mapFromGlobal(area.topLeft()), area.size());
             drag(capture, local.topLeft(), local.bottomRight());
             capture->findChild<QAbstractButton *>(QStringLiteral("btn_rect"))->click();
             capture->findChild<QAbstractButton *>(QStringLiteral("op_line3"))->click();
             drag(capture, local.topLeft() + QPoint(40, 80), local.topLeft() + QPoint(260, 160));
             capture->findChild<QAbstractButton *>(QStringLiteral("btn_line"))->click();
             capture->findChild<QAbstractButton *>(QStringLiteral("line_col6"))->click();
             drag(capture, local.center() + QPoint(120, 90), local.topLeft() + QPoint(270, 170), false);
         },
         800, "22-capture-tool"},
        {"screenshot sent", always,
         [] {
             auto *capture = qobject_cast<CScrCaptureWnd *>(visibleWindow("CScrCaptureWnd"));
             if (!capture)
                 return;
             if (const auto arrow = capture->model().preview())
                 mouse(capture, QEvent::MouseButtonRelease, arrow->points.last());
             capture->findChild<QAbstractButton *>(QStringLiteral("btn_clp_send"))->click();
         },
         300, ""},
        // The picture preview before sending, with the screenshot just taken.
        {"picture preview", [this] { return m_captureDone; },
         [this] {
             if (m_capturedPicture.isEmpty()) {
                 KLOG_ERROR << "demo: the screenshot tool sent no picture";
                 return;
             }
             auto *preview = new CClipImageWnd(m_capturedPicture, accountImageFolder());
             preview->setAttribute(Qt::WA_DeleteOnClose);
             connect(preview, &CClipImageWnd::pictureReady, this,
                     [](const QString &path) { KLOG_INFO << "demo: picture to send:[" << path << "]"; });
             preview->create();
             preview->centerOverOwner();
             preview->showWindow();
         },
         800, "23-picture-preview"},
        // (the preview's own "发送": the chat window behind it has a button of that name too)
        {"picture sent", always,
         [] {
             QWidget *preview = visibleWindow("CClipImageWnd");
             if (auto *send = preview ? preview->findChild<QAbstractButton *>(QStringLiteral("btn_send")) : nullptr)
                 send->click();
             else
                 KLOG_ERROR << "demo: no picture preview to send from";
         },
         300, ""},
    };
}

void DemoWalk::start()
{
    QDir().mkpath(m_outDir);
    m_timer->start();
}

void DemoWalk::poll()
{
    if (failed())
        return;
    if (m_current >= m_steps.size()) {
        end(0);
        return;
    }
    Step &step = m_steps[m_current];
    if (!step.ready()) {
        m_waitedMs += kPollMs;
        if (m_waitedMs > kStepTimeoutMs) {
            KLOG_ERROR << "demo: gave up waiting for:[" << step.what << "]";
            end(1);
        }
        return;
    }
    m_timer->stop();
    m_waitedMs = 0;
    KLOG_INFO << "demo step:[" << step.what << "] rss_kb:[" << residentKb() << "]";
    step.act();
    if (!failed())
        QTimer::singleShot(step.settleMs, this, &DemoWalk::finishStep);
}

bool DemoWalk::failed()
{
    if (walkFault().isEmpty())
        return false;
    KLOG_ERROR << "demo: step:[" << m_steps[std::min(m_current, m_steps.size() - 1)].what << "] failed";
    end(1);
    return true;
}

void DemoWalk::finishStep()
{
    if (failed())
        return;
    if (!m_steps[m_current].shot.isEmpty())
        shoot(m_steps[m_current].shot);
    ++m_current;
    m_timer->start();
}

void DemoWalk::shoot(const QString &name)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(m_outDir + QLatin1Char('/') + name + QStringLiteral(".png")))
        KLOG_ERROR << "demo: screenshot failed:[" << name << "]";
}

void DemoWalk::end(int code)
{
    m_timer->stop();
    QCoreApplication::exit(code);
}

} // namespace kelo
