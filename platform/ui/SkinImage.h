#pragma once

#include <QMargins>
#include <QRect>
#include <QString>

#include <optional>

class QAbstractButton;
class QWidget;

namespace kelo::ui {

// A picture as layouts and window code write it: a bare name ("Default_msg_img.png") or attributes, e.g.
// "file='Class_Course_PPT_Complate_nor.png' dest='2,15,24,35'" (drawn at its own size from the top-left
// corner of that rectangle of the control: left,top,right,bottom) or "file='Msg_Bubble_Left.png'
// corner='20,16,12,12'" (stretched with fixed corners).
struct ImageSpec
{
    QString file;
    std::optional<QRect> dest;
    QMargins corner;

    bool operator==(const ImageSpec &) const = default;
};

ImageSpec parseImageSpec(const QString &text);

// The looks of a button: the normal, hover, pressed and disabled pictures (empty ones fall back to normal).
// Replaces the button's own style sheet.
struct ButtonImages
{
    QString normal;
    QString hot;
    QString pushed;
    QString disabled;
};
void setButtonImages(QAbstractButton *button, const ButtonImages &images);

// A picture behind a control (stretched over it, keeping `corner` fixed); empty removes it. Replaces the
// control's own style sheet.
void setBackgroundImage(QWidget *widget, const QString &picture);

// The style sheet text of the two above (for tests and for controls that add rules of their own).
QString buttonStyle(const ButtonImages &images);
QString backgroundStyle(const QString &picture);

} // namespace kelo::ui
