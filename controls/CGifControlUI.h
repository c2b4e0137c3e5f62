#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>

// A picture that cycles through frames (layout tag "GifControlUI"), used by the voice messages. All instances
// share one timer id and one frame counter: the control that played last owns the id, so only one animates
// at a time. The owner stops it (Stop), which shows the rest image ("lastbkimage").
class CGifControlUI : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString bkimage READ bkImage WRITE setBkImage)
    Q_PROPERTY(QString lastbkimage READ lastBkImage WRITE setLastBkImage)
    Q_PROPERTY(bool autoplay READ autoPlay WRITE setAutoPlay)
public:
    static constexpr int framePeriodMs = 200;

    explicit CGifControlUI(QWidget *parent = nullptr);

    void SetFrames(const QStringList &frames);
    QStringList frames() const { return m_frames; }
    void Play();
    void Stop();
    bool isPlaying() const { return m_playing; }

    QString bkImage() const { return m_image; }
    void setBkImage(const QString &image);
    QString lastBkImage() const { return m_restImage; }
    void setLastBkImage(const QString &image);
    bool autoPlay() const { return m_autoPlay; }
    void setAutoPlay(bool on);

    // The process-wide animation state.
    static int sharedTimerId();
    static int sharedCounter();

    // One tick of this control's timer (public so that tests need not wait for real time).
    void onTimer();

    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_frames;
    QString m_image;
    QString m_restImage;
    bool m_playing = false;
    bool m_autoPlay = false;
    int m_timerId = 0;
    QTimer m_timer;
};
