/*
 * Plays the sign-in animation. CLoginPlayGif moves the logo down one step per timer tick; once it
 * has fallen far enough it hides the logo and starts LoginAnimation. LoginAnimation paints a
 * filling ring once and then, through its playedOnce signal, a turning arc until stopped.
 */
#include "login/CLoginPlayGif.h"

#include "platform/ui/SkinImage.h"

#include <QPainter>

LoginAnimation::LoginAnimation(QWidget *parent)
    : QWidget(parent)
{
    // Each tick advances one frame, so 25 frames of 40 ms make the fill last one second.
    m_timer.setInterval(framePeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &LoginAnimation::nextFrame);
}

void LoginAnimation::play(Mode mode)
{
    m_mode = mode;
    m_frame = 0;
    show();
    m_timer.start();
    update();
}

void LoginAnimation::stop()
{
    m_timer.stop();
}

void LoginAnimation::nextFrame()
{
    ++m_frame;
    // Frame 25 ends the fill. The handler connected in initView restarts in Loop mode inside the
    // emit and sets the frame to 0, so the modulo below then uses the loop length.
    if (m_mode == Mode::Once && m_frame >= framesOnce) {
        m_timer.stop();
        emit playedOnce();
    }
    // In Once mode the modulus 26 keeps frame 25, the full ring, when nothing restarts the
    // animation; in Loop mode frame 30 wraps to 0.
    m_frame %= m_mode == Mode::Once ? framesOnce + 1 : framesLoop;
    update();
}

void LoginAnimation::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 16-pixel margin keeps the 6-pixel pen inside the widget.
    const int side = std::min(width(), height()) - 16;
    const QRectF ring((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(QColor(0xc5, 0xcb, 0xd2, 90), 6));
    painter.drawEllipse(ring);
    painter.setPen(QPen(QColor(0x47, 0xc8, 0x8a), 6, Qt::SolidLine, Qt::RoundCap));
    // angles in 1/16 degree, counter-clockwise from 3 o'clock; both start at 12 o'clock
    if (m_mode == Mode::Once) {
        // A negative span runs clockwise: frame 5 gives 5760*5/25 = 1152, a fifth of the circle.
        painter.drawArc(ring, 90 * 16, -360 * 16 * m_frame / framesOnce);
    } else {
        // The 100-degree arc starts 12 degrees further clockwise each frame, one full turn per 30
        // frames.
        painter.drawArc(ring, 90 * 16 - 360 * 16 * m_frame / framesLoop, -100 * 16);
    }
}

CLoginPlayGif::CLoginPlayGif(QWidget *parent)
    : SkinView(parent)
{
    m_drop.setInterval(stepMs);
    connect(&m_drop, &QTimer::timeout, this, &CLoginPlayGif::dropStep);
}

QWidget *CLoginPlayGif::createControl(const QString &tag, QWidget *parent)
{
    return tag == QLatin1String("LoginAnimation") ? new LoginAnimation(parent) : nullptr;
}

void CLoginPlayGif::initView()
{
    m_logo = find(QStringLiteral("con_logo"));
    m_animation = find<LoginAnimation>(QStringLiteral("gif_logo"));
    if (m_logo) {
        // The logo's place from the layout, where start() puts it back before each drop.
        m_logoHome = m_logo->pos();
        m_logo->setStyleSheet(QStringLiteral("QWidget#con_logo { %1 }")
                                  .arg(kelo::ui::backgroundStyle(QStringLiteral("Login_img_bk.png"))));
    }
    if (m_animation) {
        m_animation->hide();
        connect(m_animation, &LoginAnimation::playedOnce, this, [this] { m_animation->play(LoginAnimation::Mode::Loop); });
    }
}

void CLoginPlayGif::start()
{
    create();
    // Without either control, the page stays still.
    if (!m_logo || !m_animation)
        return;
    m_animation->stop();
    m_animation->hide();
    m_logo->move(m_logoHome);
    m_logo->show();
    m_drop.start();
}

void CLoginPlayGif::stop()
{
    m_drop.stop();
    if (m_animation)
        m_animation->stop();
}

void CLoginPlayGif::dropStep()
{
    if (!m_logo)
        return;
    m_logo->move(m_logo->x(), m_logo->y() + stepPixels);
    // Starting from y 100, the logo reaches 180 after eight steps (160 ms), the first y past 175,
    // and that ends the drop.
    if (m_logo->y() <= dropEnd)
        return;
    m_drop.stop();
    m_logo->hide();
    m_animation->play(LoginAnimation::Mode::Once);
}
