/*
 * Paints a clock-wipe pie whose covered share shrinks as the start angle grows.
 */
#include "controls/CRoundProgressUI.h"

#include <QPainter>

CRoundProgressUI::CRoundProgressUI(QWidget *parent)
    : QWidget(parent)
{
}

void CRoundProgressUI::setStartAngle(float degrees)
{
    m_startAngle = degrees;
    update();
}

void CRoundProgressUI::paintEvent(QPaintEvent *)
{
    // Start 0 gives a sweep of 270: the pie runs clockwise from three o'clock to twelve, leaving
    // that quarter open. Start 270 or more draws nothing.
    const double sweep = fullAngle - (double(m_startAngle) + 90.0);
    if (sweep <= 0.0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    const QPointF centre = QRectF(rect()).center();
    // Twice the control's size around its centre, so the clipped pie reaches every corner.
    const QRectF pie(centre.x() - width(), centre.y() - height(), 2.0 * width(), 2.0 * height());
    // Qt counts angles counter-clockwise in sixteenths of a degree.
    painter.drawPie(pie, int(-m_startAngle * 16), int(-sweep * 16));
}
