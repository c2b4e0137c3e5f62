/*
 * A push-to-talk voice panel for one chat. Checking the option button, which is created on the
 * parent widget, shows the panel after mayEnter agrees. While the panel has focus, pressing space
 * starts recording into a uuid-named .m4a in the user's audio folder, and releasing space or
 * reaching m_limit seconds stops it. The recorder's result callback then reports an error, or
 * emits recorded with the path and duration. A shared s_owner points at the last composer to enter
 * or start recording, so other chats refuse to enter while it records, and active playback also
 * blocks entry. Recorder callbacks hold a QPointer, so they do nothing once the composer is gone.
 */
#include "chat/voice/VoiceComposer.h"

#include "chat/voice/VoicePlayback.h"

#include "controls/CMessageBoxWnd.h"
#include "platform/base/Log.h"
#include "platform/im/ImTools.h"
#include "platform/im/ImTypes.h"

#include "platform/ui/SkinPalette.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace kelo::chat {

// Being a QPointer, s_owner becomes null when its composer is destroyed, so mayEnter never reaches
// a dead one.
QPointer<VoiceComposer> VoiceComposer::s_owner;

namespace {

QString idleTip() { return VoiceComposer::tr("按下空格开始录音"); }

// The codecs voice messages need, checked once per process: empty when they are all there.
const QStringList &missingFormats()
{
    // The static lambda runs on first use only, so the check and its error log happen once per
    // process.
    static const QStringList missing = [] {
        QStringList names;
        for (const std::string &name : im::VoiceRecorder::missingFormats())
            names << QString::fromStdString(name);
        if (!names.isEmpty())
            KLOG_ERROR << "voice: missing [" << names.join(QStringLiteral(", ")) << "]";
        return names;
    }();
    return missing;
}

} // namespace

VoiceComposer::VoiceComposer(std::string sessionId, std::string myAccount, QWidget *parent)
    : QWidget(parent)
    , m_sessionId(std::move(sessionId))
    , m_me(std::move(myAccount))
{
    setObjectName(QStringLiteral("ver_audio"));
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    m_tip = new QLabel(idleTip(), this);
    m_tip->setObjectName(QStringLiteral("lab_audio_tip"));
    m_tip->setTextFormat(Qt::PlainText);
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("lab_audio_time"));
    ui::skin::setStyleSheet(m_time, QStringLiteral("color: @accent;"));
    row->addStretch(1);
    row->addWidget(m_tip);
    row->addWidget(m_time);
    row->addStretch(1);
    hide();

    // The button is parented to `parent`, not to this panel, so hiding the panel does not hide the
    // button.
    m_option = new QPushButton(tr("语音"), parent);
    m_option->setObjectName(QStringLiteral("opn_send_audio"));
    m_option->setCheckable(true);
    m_option->setFocusPolicy(Qt::NoFocus);
    m_option->setProperty("skin", QStringLiteral("link"));
    connect(m_option, &QPushButton::toggled, this, &VoiceComposer::onOptionToggled);
}

// Closing the chat ends its recording (the file goes) and its playback.
VoiceComposer::~VoiceComposer()
{
    // A running recording is cancelled rather than stopped. Its result callback then finds `self`
    // null or reports kResCancelled, which onRecorded handles without a message.
    if (isRecording())
        m_recorder->cancel();
    m_recorder.reset();
    VoicePlayback::instance().stopSession(m_sessionId);
}

void VoiceComposer::onOptionToggled(bool on)
{
    // Ignores a toggle that matches the current visibility.
    if (on == !isHidden())
        return;
    if (!on) {
        leave();
        return;
    }
    if (!mayEnter()) {
        // Blocking signals keeps the unchecking from re-entering onOptionToggled, which would call
        // leave() and emit left for a panel that never opened.
        const QSignalBlocker quiet(m_option);
        m_option->setChecked(false);
        return;
    }
    s_owner = this;
    show();
    setFocus();
    KLOG_INFO << "voice: capture devices " << im::VoiceRecorder::captureDevices().size();
}

bool VoiceComposer::mayEnter()
{
    if (!missingFormats().isEmpty()) {
        refuse(tr("本机缺少语音消息需要的编解码器(%1),请安装后再试").arg(missingFormats().join(QStringLiteral(", "))));
        return false;
    }
    // Only another composer's recording blocks entry; this composer's own recording does not.
    if (s_owner && s_owner != this && s_owner->isRecording()) {
        refuse(tr("录音设备正在被占用..."));
        return false;
    }
    if (VoicePlayback::instance().isPlaying()) {
        refuse(tr("正在播放音频..."));
        return false;
    }
    return true;
}

void VoiceComposer::leave()
{
    m_tip->setText(idleTip());
    hide();
    // stop is used rather than cancel, so a recording in progress ends the same way as releasing
    // space.
    if (isRecording())
        m_recorder->stop();
    emit left();
}

void VoiceComposer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Space)
        return QWidget::keyPressEvent(event);
    // Auto-repeat presses and releases are ignored while space is held, so one hold makes one
    // recording.
    if (!event->isAutoRepeat())
        startRecording();
}

void VoiceComposer::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Space)
        return QWidget::keyReleaseEvent(event);
    if (!event->isAutoRepeat())
        finishRecording();
}

void VoiceComposer::startRecording()
{
    // Space does nothing while the option is off, and a second start during a recording is
    // ignored.
    if (!m_option->isChecked() || isRecording())
        return;
    VoicePlayback::instance().stop();
    if (!m_recorder)
        m_recorder = im::VoiceRecorder::create();
    if (!m_recorder) {
        refuse(tr("无法录音:语音组件缺失"));
        return;
    }
    const QString folder = QString::fromStdString(im::tools::userAppDataDir(m_me)) + QStringLiteral("audio/");
    QDir().mkpath(folder);
    const std::string path = (folder + QString::fromStdString(im::tools::uuid()) + QStringLiteral(".m4a")).toStdString();
    // s_owner is set again here because another composer may have entered since this one did.
    s_owner = this;
    m_remaining = m_limit;
    const QPointer<VoiceComposer> self(this);
    const auto progress = [self](std::int64_t recordedMs) {
        if (self)
            self->onProgress(recordedMs);
    };
    // The limit is in seconds and the recorder takes milliseconds; e.g. m_limit 60 gives 60000.
    const int code = m_recorder->start(path, qint64(m_limit) * 1000, progress, [self](const im::VoiceRecorder::Result &result) {
        if (self)
            self->onRecorded(result);
    });
    if (code == im::kResNoDevice) {
        refuse(tr("没有找到录音设备,请连接麦克风后再试(错误码 %1)").arg(code));
        return;
    }
    if (code != im::kResSuccess) {
        refuse(tr("无法开始录音(错误码 %1)").arg(code));
        return;
    }
    showRemaining();
    m_tip->setText(tr("正在录音,松开空格发送"));
}

void VoiceComposer::finishRecording()
{
    if (!isRecording())
        return;
    // The tip resets right away, but the outcome arrives later through onRecorded.
    m_remaining = m_limit;
    m_tip->setText(idleTip());
    m_recorder->stop();
}

void VoiceComposer::onProgress(qint64 recordedMs)
{
    // Example: with m_limit 60 and recordedMs 12500, 60 − 12 = 48 seconds remain. The clamp keeps
    // the count from going negative once the limit is passed.
    m_remaining = int(qMax<qint64>(0, m_limit - recordedMs / 1000));
    showRemaining();
    if (recordedMs >= qint64(m_limit) * 1000)
        finishRecording();
}

// Zero-padded to two digits, e.g. 7 shows as "[07]".
void VoiceComposer::showRemaining() { m_time->setText(QStringLiteral("[%1]").arg(m_remaining, 2, 10, QLatin1Char('0'))); }

void VoiceComposer::onRecorded(const im::VoiceRecorder::Result &result)
{
    m_remaining = m_limit;
    m_time->clear();
    const QString path = QString::fromStdString(result.path);
    if (result.code == im::kResNoDevice) {
        m_tip->setText(tr("录音中断:麦克风停止了工作,请检查录音设备后重试"));
        return;
    }
    if (result.code != im::kResSuccess) {
        // A cancelled recording (from the destructor) ends without any message.
        if (result.code != im::kResCancelled)
            m_tip->setText(tr("录音失败(错误码 %1)").arg(result.code));
        return;
    }
    // A recording that is too short or has no bytes is deleted and not emitted.
    if (result.durationMs < kShortestMs || result.size <= 0) {
        QFile::remove(path);
        m_tip->setText(tr("录音时间太短"));
        return;
    }
    m_tip->setText(idleTip());
    emit recorded(path, result.durationMs);
}

void VoiceComposer::refuse(const QString &text)
{
    m_tip->setText(text);
    // The refusal goes both into the tip and into a modal box over this window.
    CMessageBoxWnd::ShowMessageBox(false, text, tr("确定"), window(), 0);
}

} // namespace kelo::chat
