#pragma once

#include "platform/ui/SkinView.h"

#include <QPoint>
#include <QTimer>

class QWidget;

// The sign-in animation drawn in code (layout tag "LoginAnimation", "gif_logo"): first a ring that fills
// once ("Login_loging.gif"), then an arc that turns until stopped ("Login_loging2.gif").
class LoginAnimation : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { Once, Loop };
    static constexpr int framePeriodMs = 40;
    static constexpr int framesOnce = 25;
    static constexpr int framesLoop = 30;

    explicit LoginAnimation(QWidget *parent = nullptr);

    void play(Mode mode);
    void stop();
    bool isPlaying() const { return m_timer.isActive(); }
    Mode mode() const { return m_mode; }
    // One frame (public so that tests need not wait for real time).
    void nextFrame();

signals:
    void playedOnce();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    Mode m_mode = Mode::Once;
    int m_frame = 0;
};

// The "signing in" page (layout "Login_PlayGifUI"): the logo "con_logo" drops from its place until its top
// passes 175 pixels, hides, and the animation "gif_logo" plays once, then in a loop.
class CLoginPlayGif : public kelo::ui::SkinView
{
    Q_OBJECT
public:
    static constexpr int stepMs = 20;
    static constexpr int stepPixels = 10;
    static constexpr int dropEnd = 175;

    explicit CLoginPlayGif(QWidget *parent = nullptr);

    // Logo back in its place and shown; the drop starts.
    void start();
    void stop();

    // One step of the drop (public so that tests need not wait for real time).
    void dropStep();
    LoginAnimation *animation() const { return m_animation; }
    QWidget *logo() const { return m_logo; }

protected:
    QString layoutName() const override { return QStringLiteral("Login_PlayGifUI"); }
    QWidget *createControl(const QString &tag, QWidget *parent) override;
    void initView() override;

private:
    QTimer m_drop;
    QWidget *m_logo = nullptr;
    LoginAnimation *m_animation = nullptr;
    QPoint m_logoHome;
};
