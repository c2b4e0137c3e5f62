#include "controls/CGifControlUI.h"

#include "controls/Picture.h"

#include <QPainter>

namespace {

int g_timerId = 0;
int g_counter = 0;

} // namespace

CGifControlUI::CGifControlUI(QWidget *parent)
    : QWidget(parent)
{
    m_timer.setInterval(framePeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &CGifControlUI::onTimer);
}

int CGifControlUI::sharedTimerId()
{
    return g_timerId;
}

int CGifControlUI::sharedCounter()
{
    return g_counter;
}

void CGifControlUI::SetFrames(const QStringList &frames)
{
    m_frames = frames;
}

void CGifControlUI::Play()
{
    // Every start takes a new shared id; a control playing already takes it over as well, so it keeps
    // animating instead of freezing on an id nobody holds.
    m_timerId = ++g_timerId;
    if (m_frames.isEmpty())
        return;
    m_playing = true;
    m_timer.start();
}

void CGifControlUI::Stop()
{
    m_timer.stop();
    m_playing = false;
    setBkImage(m_restImage);
}

void CGifControlUI::onTimer()
{
    if (m_timerId != g_timerId) {
        m_timer.stop(); // an older animation: its id will never come back
        return;
    }
    if (g_counter < m_frames.size()) {
        setBkImage(m_frames.at(g_counter));
        ++g_counter;
    } else {
        setBkImage(m_frames.value(0));
        g_counter = 0;
    }
}

void CGifControlUI::setBkImage(const QString &image)
{
    m_image = image;
    update();
}

void CGifControlUI::setLastBkImage(const QString &image)
{
    m_restImage = image;
    setBkImage(image);
}

void CGifControlUI::setAutoPlay(bool on)
{
    m_autoPlay = on;
    if (on)
        Play();
}

void CGifControlUI::paintEvent(QPaintEvent *)
{
    if (m_image.isEmpty())
        return;
    const QPixmap picture = kelo::controls::loadPicture(m_image, devicePixelRatioF());
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), picture);
}
