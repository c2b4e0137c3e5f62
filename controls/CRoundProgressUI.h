#pragma once

#include <QColor>
#include <QWidget>

// A clock-wipe overlay (layout tag "RoundProgressUI"): a pie from the start angle (degrees, 0 = three
// o'clock, clockwise) sweeping 360 - (start + 90) degrees, on an ellipse twice the control's size so that it
// reaches every corner. At -90 the whole control is covered; larger angles open a clockwise gap from twelve.
class CRoundProgressUI : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(float startAngle READ startAngle WRITE setStartAngle)
public:
    static constexpr double fullAngle = 360.0;

    explicit CRoundProgressUI(QWidget *parent = nullptr);

    float startAngle() const { return m_startAngle; }
    void setStartAngle(float degrees);
    QColor fillColor() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float m_startAngle = -90.0f;
    QColor m_fill = QColor(0, 200, 96, 200);
};
