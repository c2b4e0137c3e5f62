#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QThreadPool>

#include "platform/ui/SkinPalette.h"

class QApplication;

namespace kelo::ui::skin {

// The client's default font settings, read by every window and by the chat views.
struct DefaultFont
{
    QString face = QStringLiteral("微软雅黑");
    int size = 12;
    QRgb color = 0x333333;
    bool bold = false;
    bool underline = false;
    bool italic = false;
    int chatSize = 10;
};
const DefaultFont &defaultFont();
// The default font settings as a font (face, size in pixels, bold, underline, italic).
QFont defaultQFont();

// The shared colours of the layouts, in the current scheme (roles of SkinPalette.h).
namespace color {
inline QColor green() { return role(u"accent"); }
inline QColor greenDark() { return role(u"accentPressed"); }
inline QColor grey() { return role(u"textMuted"); }
inline QColor text() { return role(u"text"); }
inline QColor border() { return role(u"frame"); }
inline QColor buttonBorder() { return role(u"border"); }
inline QColor titleBar() { return role(u"titleBar"); }
inline QColor placeholder() { return role(u"placeholder"); }
} // namespace color

// Fills the font database and the list of picture-format plug-ins on a thread of its own (both may be used
// from any thread), so that the first window finds them ready instead of building them itself. Create it right
// after the QApplication, in a scope that ends before the application's: it waits for the work when it goes.
class BackgroundPreparation
{
public:
    BackgroundPreparation();
    ~BackgroundPreparation();
    BackgroundPreparation(const BackgroundPreparation &) = delete;
    BackgroundPreparation &operator=(const BackgroundPreparation &) = delete;

private:
    QThreadPool m_pool;
};

// Initialises the skin resource, maps "微软雅黑" to the installed CJK sans, and sets the application font
// (font 2) and style sheet ("Default.qss", its roles in the light scheme until applyScheme or applyChoice).
// Call once after the QApplication exists.
void install(QApplication &app);

// The font table of the layouts: ids 0..8 are "微软雅黑" at 10, 11, 12 (default), 13, 14, 16, 18, 20 and
// 16 bold, sizes in pixels. Other ids give the default font.
QFont font(int id);

// ":/skin/img/<name>" for a picture name as the layouts give it ("Default_header.png";
// "session\\dev_pc.png").
QString imagePath(const QString &name);
bool hasImage(const QString &name);
// The picture for a device pixel ratio (the 2x rendering above 1); a null pixmap when there is none.
QPixmap pixmap(const QString &name, qreal devicePixelRatio = 1.0);

} // namespace kelo::ui::skin
