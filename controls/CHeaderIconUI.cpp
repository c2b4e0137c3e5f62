/*
 * Draws a round avatar: SetBkImage() tries to load the name as a local file once and keeps the
 * pixmap. paintEvent() clips to the circle, draws that pixmap or a skin default, then strokes the
 * ring in the border colour.
 */
#include "controls/CHeaderIconUI.h"

#include "controls/Picture.h"
#include "platform/ui/Skin.h"

#include <QPainter>
#include <QPainterPath>

CHeaderIconUI::CHeaderIconUI(QWidget *parent)
    : QWidget(parent)
{
}

void CHeaderIconUI::SetBkImage(const QString &image)
{
    m_image = image;
    // Loaded once here rather than on every paint; a name that is no local file leaves
    // m_filePicture null so the skin default is used.
    const QImage local = kelo::controls::loadLocalImage(image);
    m_filePicture = local.isNull() ? QPixmap() : QPixmap::fromImage(local);
    update();
}

void CHeaderIconUI::setBorderColor(const QColor &color)
{
    m_border = color;
    update();
}

std::optional<QColor> CHeaderIconUI::parseColor(const QString &text)
{
    // Accepts blanks and one leading '#'. The alpha is the top byte, so "#80FF0000" gives red at
    // alpha 0x80, and six digits such as "FF0000" give alpha 0. More than eight digits are
    // rejected.
    QStringView hex = QStringView(text).trimmed();
    if (hex.startsWith(QLatin1Char('#')))
        hex = hex.mid(1);
    bool ok = false;
    const uint argb = hex.toUInt(&ok, 16);
    if (!ok || hex.isEmpty() || hex.size() > 8)
        return std::nullopt;
    return QColor::fromRgba(argb);
}

void CHeaderIconUI::setBorderColorText(const QString &text)
{
    if (const auto color = parseColor(text))
        setBorderColor(*color);
}

QPixmap CHeaderIconUI::currentPicture() const
{
    if (!m_filePicture.isNull())
        return m_filePicture;
    // Only the exact group default name selects the group picture; every other name that is no
    // local file falls back to the single-person default.
    const QString &fallback = m_image == defaultTeamAvatar ? defaultTeamAvatar : defaultAvatar;
    return kelo::ui::skin::pixmap(fallback, devicePixelRatioF());
}

void CHeaderIconUI::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF circle(rect());
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.setClipPath(clip);

    QRect target = rect();
    // An odd width is drawn one pixel smaller and shifted by one; a 41-pixel control draws its
    // picture into 40 × 40 at (1, 1).
    if (target.width() % 2 == 1)
        target = QRect(target.x() + 1, target.y() + 1, target.width() - 1, target.height() - 1);
    painter.drawPixmap(target, currentPicture());

    painter.setClipping(false);
    painter.setPen(QPen(m_border, 1.0));
    painter.setBrush(Qt::NoBrush);
    // Inset by half a pixel so the 1-pixel pen lies on whole pixels inside the control.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
}
