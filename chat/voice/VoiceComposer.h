#pragma once

#include "platform/im/VoiceRecorder.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class QPushButton;

namespace kelo::chat {

// The composer's voice mode: the option button "opn_send_audio" and the recording panel "ver_audio" (this
// widget) with its tip and the remaining seconds. While the option is on, holding Space records (at most
// limitSeconds(), then the recording ends by itself); releasing it ends the recording, which comes out as
// recorded() unless it is shorter than kShortestMs. The seconds count what the microphone has delivered, so a
// device that is slow to start shortens neither the limit nor the recording. One chat at a time owns the
// microphone.
class VoiceComposer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLimitSeconds = 60;
    static constexpr qint64 kShortestMs = 1000;

    VoiceComposer(std::string sessionId, std::string myAccount, QWidget *parent);
    ~VoiceComposer() override;

    QPushButton *option() const { return m_option; }
    bool isRecording() const { return m_recorder && m_recorder->isRecording(); }
    qint64 recordedMs() const { return m_recorder ? m_recorder->recordedMs() : 0; }
    int remainingSeconds() const { return m_remaining; }
    int limitSeconds() const { return m_limit; }
    void setLimitSeconds(int seconds) { m_limit = m_remaining = seconds; }

    // Space down and up while the option is on.
    void startRecording();
    void finishRecording();

signals:
    void recorded(const QString &path, qint64 durationMs);
    void left(); // voice mode ended: the text box takes the focus back

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void onOptionToggled(bool on);
    bool mayEnter();
    void leave();
    void onProgress(qint64 recordedMs);
    void onRecorded(const im::VoiceRecorder::Result &result);
    void showRemaining();
    void refuse(const QString &text);

    static QPointer<VoiceComposer> s_owner; // the chat that owns the microphone

    std::string m_sessionId;
    std::string m_me;
    QPushButton *m_option = nullptr;
    QLabel *m_tip = nullptr;
    QLabel *m_time = nullptr;
    std::unique_ptr<im::VoiceRecorder> m_recorder;
    int m_limit = kLimitSeconds;
    int m_remaining = kLimitSeconds;
};

} // namespace kelo::chat
