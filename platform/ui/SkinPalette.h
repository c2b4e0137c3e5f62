#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

class QWidget;

// The colour roles of the skin and the two schemes that give them colours. Style sheets (Default.qss, the
// layouts' own sheets, sheets set in code) name a role as "@name" ("color: @text;"); code that paints asks for
// `role("name")`. One scheme change recolours every window: the application sheet, every sheet with roles and
// the application palette are set again and every widget repaints.
namespace kelo::ui::skin {

enum class Scheme { Light, Dark };

// The user's choice in the settings: follow the desktop, or one scheme.
enum class SchemeChoice { System, Light, Dark };

// "system", "light", "dark" (the stored form); anything else reads as System.
QString choiceName(SchemeChoice choice);
SchemeChoice choiceFromName(const QString &name);

// The scheme the desktop asks for: Qt's colour scheme where the Qt version has one, else whether the desktop's
// palette (as it was before the skin set its own) has light text on a dark window.
Scheme desktopScheme();

Scheme scheme();
// Sets `scheme` for every window, at once. Needs the skin installed (skin::install).
void applyScheme(Scheme scheme);
// Applies the choice; with System it also follows the desktop's changes where Qt reports them.
void applyChoice(SchemeChoice choice);

// The colour of a role in the current scheme; an invalid colour (and a UI fault) for an unknown role.
QColor role(QStringView name);
// The colour of a role in a given scheme.
QColor role(QStringView name, Scheme scheme);

// A style sheet with its "@role" names replaced by the current scheme's colours.
QString resolve(const QString &styleSheet);
// Sets a style sheet that names roles on `widget` and keeps it for later scheme changes.
void setStyleSheet(QWidget *widget, const QString &styleSheet);
// Keeps every sheet under `root` (root included) that names roles and sets it resolved (the layout loader
// calls it for every layout).
void resolveStyleSheets(QWidget *root);

// WCAG 2 contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor &a, const QColor &b);

namespace detail {
// Called by skin::install: remembers the desktop's palette and the application sheet's source.
void rememberDesktop(const QString &applicationSheet);
} // namespace detail

} // namespace kelo::ui::skin
