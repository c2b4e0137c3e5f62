/*
 * Holds the colour-role table and the one process-wide scheme state behind SkinPalette.h. role
 * looks a name up in a fixed table of light and dark values, and resolve rewrites "@name" tokens
 * in a sheet into colours and, in the dark scheme, swaps pictures for their "-dark" forms. A
 * widget whose sheet names roles keeps the unresolved sheet in a dynamic property, so that
 * applyScheme can set the palette, resolve the application sheet and every kept sheet again, then
 * repaint all widgets. rememberDesktop has to run before a scheme change, or the light scheme
 * falls back to the style's standard palette and an empty application sheet.
 */
#include "platform/ui/SkinPalette.h"

#include "platform/base/Log.h"
#include "platform/ui/UiFault.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleHints>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kelo::ui::skin {

namespace {

// One row of the table: name views a u"" literal, so the table can be constexpr.
struct Role
{
    QStringView name;
    QRgb light;
    QRgb dark;
};

// The light column is the look the layouts were drawn with; the dark one keeps text at 4.5:1 or more on the
// backgrounds it is used on (base, surface, titleBar, accentFaint).
constexpr Role roles[] = {
    // text
    {u"text", 0x333333, 0xe3e6ea},
    {u"textStrong", 0x222222, 0xeceef1},
    {u"textMuted", 0x666666, 0xb3b9c1},
    {u"textSoft", 0x999999, 0x9ea5ae},
    {u"textHint", 0x9aa3ad, 0x99a2ac},
    {u"textDisabled", 0xaaaaaa, 0x7b828a},
    {u"textSubtle", 0xc5cbd2, 0x6b727a},
    {u"sidebarText", 0xc5cbd2, 0x9aa1aa},
    {u"accentText", 0x2fae72, 0x5cd39a},
    {u"link", 0x1a8fe3, 0x5cb3f5},
    {u"linkSoft", 0x24aaff, 0x5cbfff},
    {u"danger", 0xf05b48, 0xff7b6b},
    {u"dangerStrong", 0xff0000, 0xff6e6e},
    {u"warningText", 0x8a6d1f, 0xe3c77a},
    {u"onAccent", 0xffffff, 0xffffff},
    {u"onAccentSoft", 0xeafff4, 0xeafff4},
    {u"placeholder", 0xd2cccc, 0x6e747c},
    // backgrounds
    {u"base", 0xffffff, 0x1e2125},
    {u"surface", 0xf7f8fa, 0x262a2f},
    {u"surfaceAlt", 0xfafafa, 0x24282d},
    {u"surfaceCool", 0xf3f4f6, 0x2b3036},
    {u"titleBar", 0xf7f7f7, 0x2a2e34},
    {u"track", 0xececec, 0x3a3f46},
    {u"pressed", 0xeeeeee, 0x33383e},
    {u"accent", 0x47c88a, 0x47c88a},
    {u"accentHover", 0x52d194, 0x52d194},
    {u"accentPressed", 0x36b378, 0x36b378},
    {u"accentDisabled", 0xb5e6cd, 0x2f5a45},
    // green under white text: deeper in the dark scheme, where the bright green is for text and lines
    {u"accentFill", 0x47c88a, 0x1f7a4f},
    {u"accentFillHover", 0x52d194, 0x248a5a},
    {u"accentFillPressed", 0x36b378, 0x1a6a44},
    {u"accentSoft", 0xe6f7ee, 0x1d3a2c},
    {u"accentFaint", 0xf3fbf7, 0x20302a},
    {u"accentTint", 0xe8f6ef, 0x1f3a2d},
    {u"sidebar", 0x3a4350, 0x15181c},
    {u"sidebarHover", 0x47505d, 0x262b31},
    {u"sidebarDeep", 0x2f3640, 0x101215},
    {u"badge", 0xf25c5c, 0xc8372d},
    {u"mutedBadge", 0xe5707a, 0xe5707a},
    {u"badgeRed", 0xf25a4a, 0xc8372d},
    {u"attention", 0xf0a23b, 0xf0a23b},
    {u"warningBg", 0xfffbe8, 0x3a3420},
    {u"scrollHandle", 0xd3d7dc, 0x4a5058},
    {u"scrollHandleHover", 0xaeb4bb, 0x6a717a},
    // lines
    {u"line", 0xececec, 0x353a41},
    {u"border", 0xdddddd, 0x454b53},
    {u"frame", 0xcccccc, 0x4a5058},
    {u"borderSoft", 0xd9dde2, 0x40464e},
    {u"borderCool", 0xdcdfe6, 0x454b53},
    {u"borderMuted", 0xc5cbd2, 0x50575f},
    {u"inputBorder", 0xdcdfe3, 0x4a5058},
    {u"divider", 0xf0f0f0, 0x2e3339},
    {u"dividerSoft", 0xf2f2f2, 0x2d3137},
    {u"warningLine", 0xf3e3a6, 0x6b5b2b},
    {u"lineSoft", 0xeeeeee, 0x33383e},
    {u"bubbleLine", 0xe6e8eb, 0x3a3f46},
    // painted by the lists
    {u"pill", 0xe8eaed, 0x30353b},
    {u"surfaceBand", 0xf6f7f9, 0x272b30},
    {u"surfaceHover", 0xf8f9fa, 0x2a2e34},
    {u"accentWash", 0xedf9f3, 0x1f3329},
    {u"trackCool", 0xe3e6ea, 0x3a3f46},
    {u"warningAccent", 0xf5a623, 0xf5a623},
    {u"error", 0xe2574c, 0xff7b6b},
};

const Role *findRole(QStringView name)
{
    // Linear search through the table, run for every "@name" of every sheet resolved; with
    // duplicate names the first row wins.
    const auto found = std::find_if(std::begin(roles), std::end(roles), [&](const Role &r) { return r.name == name; });
    return found == std::end(roles) ? nullptr : found;
}

// The dynamic property under which setStyleSheet keeps the unresolved sheet for restyle.
const char *templateProperty = "skinStyleSheet";

// One instance, from state(). The scheme starts as Light, the palette stays empty until
// rememberDesktop, and follow holds the desktop-change connection made by applyChoice.
struct State
{
    Scheme scheme = Scheme::Light;
    std::optional<QPalette> desktopPalette;
    QString applicationSheet;
    QMetaObject::Connection follow;
};

State &state()
{
    static State s;
    return s;
}

const QRegularExpression &roleName()
{
    // A role name must start with a letter, so "@2x" in a picture name is never taken for a role.
    static const QRegularExpression re(QStringLiteral("@([A-Za-z][A-Za-z0-9]*)"));
    return re;
}

// Sheets that change with the scheme: colours by role, pictures that may have a dark form.
bool namesRoles(const QString &sheet)
{
    // The cheap '@' test spares the regular expression on most sheets. Sheets with skin pictures
    // count too, since their dark forms depend on the scheme.
    return (sheet.contains(QLatin1Char('@')) && roleName().match(sheet).hasMatch())
        || sheet.contains(QLatin1String("url(:/skin/img/"));
}

QPalette darkPalette()
{
    // Always the Dark column, whatever the current scheme.
    const auto c = [](QStringView name) { return role(name, Scheme::Dark); };
    QPalette p;
    p.setColor(QPalette::Window, c(u"base"));
    p.setColor(QPalette::WindowText, c(u"text"));
    p.setColor(QPalette::Base, c(u"base"));
    p.setColor(QPalette::AlternateBase, c(u"surface"));
    p.setColor(QPalette::Text, c(u"text"));
    p.setColor(QPalette::Button, c(u"titleBar"));
    p.setColor(QPalette::ButtonText, c(u"text"));
    p.setColor(QPalette::BrightText, c(u"onAccent"));
    p.setColor(QPalette::Highlight, c(u"accentPressed"));
    p.setColor(QPalette::HighlightedText, c(u"onAccent"));
    p.setColor(QPalette::ToolTipBase, c(u"surface"));
    p.setColor(QPalette::ToolTipText, c(u"text"));
    p.setColor(QPalette::PlaceholderText, c(u"placeholder"));
    p.setColor(QPalette::Link, c(u"link"));
    p.setColor(QPalette::LinkVisited, c(u"link"));
    p.setColor(QPalette::Light, c(u"border"));
    p.setColor(QPalette::Midlight, c(u"frame"));
    p.setColor(QPalette::Mid, c(u"track"));
    p.setColor(QPalette::Dark, c(u"sidebarDeep"));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    // setColor without a group sets all groups; only these three text roles then get a separate
    // Disabled colour.
    for (const auto roleOf : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, roleOf, c(u"textDisabled"));
    return p;
}

void restyle(QWidget *widget)
{
    // Widgets whose sheet was never set through setStyleSheet have no property and are left as
    // they are.
    const QVariant sheet = widget->property(templateProperty);
    if (sheet.isValid())
        widget->setStyleSheet(resolve(sheet.toString()));
}

double luminance(const QColor &color)
{
    // sRGB channel to linear light: values up to 0.04045 are scaled, brighter ones raised to the
    // 2.4 power.
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // Weighted by the eye's sensitivity: white gives 1.0, black 0.0.
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

} // namespace

QString choiceName(SchemeChoice choice)
{
    switch (choice) {
    case SchemeChoice::Light:
        return QStringLiteral("light");
    case SchemeChoice::Dark:
        return QStringLiteral("dark");
    case SchemeChoice::System:
        break;
    }
    // Reached by System and by any other value.
    return QStringLiteral("system");
}

SchemeChoice choiceFromName(const QString &name)
{
    // Case-sensitive: "Dark" reads as System.
    if (name == QLatin1String("light"))
        return SchemeChoice::Light;
    if (name == QLatin1String("dark"))
        return SchemeChoice::Dark;
    return SchemeChoice::System;
}

Scheme desktopScheme()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // From Qt 6.5 a known desktop scheme decides; Unknown falls through to the palette test.
    if (QGuiApplication::styleHints()->colorScheme() != Qt::ColorScheme::Unknown)
        return QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark ? Scheme::Dark : Scheme::Light;
#endif
    // The palette remembered before the skin set its own is preferred: after applyScheme(Dark) the
    // application palette is the skin's dark one and would always read as dark.
    const QPalette desktop = state().desktopPalette.value_or(QGuiApplication::palette());
    // Light text on a dark window means dark: text 0xe3e6ea on window 0x1e2125 gives Dark.
    return desktop.color(QPalette::WindowText).lightness() > desktop.color(QPalette::Window).lightness()
        ? Scheme::Dark
        : Scheme::Light;
}

Scheme scheme()
{
    return state().scheme;
}

void applyScheme(Scheme scheme)
{
    State &s = state();
    s.scheme = scheme;
    if (scheme == Scheme::Dark)
        QApplication::setPalette(darkPalette());
    else
        QApplication::setPalette(s.desktopPalette.value_or(QApplication::style()->standardPalette()));
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setStyleSheet(resolve(s.applicationSheet));
    // Every sheet is set before any repaint; update also reaches widgets that paint with role() in
    // code and keep no sheet.
    const auto widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets)
        restyle(widget);
    for (QWidget *widget : widgets)
        widget->update();
    KLOG_INFO << "colour scheme: " << (scheme == Scheme::Dark ? "dark" : "light");
}

void applyChoice(SchemeChoice choice)
{
    State &s = state();
    // Any earlier follow connection goes first, so repeated calls never pile up connections, and
    // with Light or Dark none remains.
    QObject::disconnect(s.follow);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (choice == SchemeChoice::System)
        s.follow = QObject::connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged,
                                    QCoreApplication::instance(), [] { applyScheme(desktopScheme()); });
#endif
    const Scheme wanted = choice == SchemeChoice::System ? desktopScheme()
        : choice == SchemeChoice::Dark                   ? Scheme::Dark
                                                         : Scheme::Light;
    // Nothing happens when the scheme already matches, e.g. a System choice on a light desktop
    // right after install.
    if (wanted != s.scheme)
        applyScheme(wanted);
}

QColor role(QStringView name)
{
    return role(name, state().scheme);
}

QColor role(QStringView name, Scheme scheme)
{
    const Role *found = findRole(name);
    if (!found) {
        // The caller gets an invalid colour; resolve then leaves the "@name" token in the sheet as
        // written.
        reportUiFault(QStringLiteral("no colour role [%1]").arg(name));
        return {};
    }
    return QColor::fromRgb(scheme == Scheme::Dark ? found->dark : found->light);
}

namespace {

// In the dark scheme a picture "Name.png" of a sheet is "Name-dark.png" where the skin has one.
QString withDarkPictures(const QString &styleSheet)
{
    // Captures the path without ".png"; ')' and '@' are excluded, so "@2x" pictures are never
    // rewritten. url(:/skin/img/session/dev_pc.png) leads to a test for
    // ":/skin/img/session/dev_pc-dark.png".
    static const QRegularExpression picture(QStringLiteral(R"(url\((:/skin/img/[^)@]+)\.png\))"));
    QString result = styleSheet;
    auto it = picture.globalMatch(styleSheet);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString dark = match.captured(1) + QStringLiteral("-dark.png");
        // Only where that resource exists; replace changes every copy of the same url at once.
        if (QFile::exists(dark))
            result.replace(match.captured(), QStringLiteral("url(%1)").arg(dark));
    }
    return result;
}

} // namespace

QString resolve(const QString &sheet)
{
    // Pictures are swapped before roles are replaced; in the light scheme the sheet is used as
    // given.
    const QString styleSheet = state().scheme == Scheme::Dark && sheet.contains(QLatin1String("url("))
        ? withDarkPictures(sheet)
        : sheet;
    if (!styleSheet.contains(QLatin1Char('@')))
        return styleSheet;
    QString result;
    result.reserve(styleSheet.size());
    qsizetype from = 0;
    auto it = roleName().globalMatch(styleSheet);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // The result is built piece by piece from the source, so a colour already put in is never
        // matched again. In the dark scheme "color: @text;" becomes "color: #e3e6ea;".
        result += QStringView(styleSheet).mid(from, match.capturedStart() - from);
        const QColor colour = role(match.capturedView(1));
        result += colour.isValid() ? colour.name() : match.captured();
        from = match.capturedEnd();
    }
    result += QStringView(styleSheet).mid(from);
    return result;
}

void setStyleSheet(QWidget *widget, const QString &styleSheet)
{
    // The unresolved sheet is kept for later scheme changes; a second call replaces it.
    widget->setProperty(templateProperty, styleSheet);
    widget->setStyleSheet(resolve(styleSheet));
}

void resolveStyleSheets(QWidget *root)
{
    const auto keep = [](QWidget *widget) {
        // The sheet the widget has now is taken as the template, so this is meant for sheets that
        // still hold their "@role" names.
        const QString sheet = widget->styleSheet();
        if (namesRoles(sheet))
            setStyleSheet(widget, sheet);
    };
    keep(root);
    const auto children = root->findChildren<QWidget *>();
    for (QWidget *child : children)
        keep(child);
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Lighter over darker, each plus 0.05: white on black gives 1.05 / 0.05 = 21, and a colour on
    // itself gives 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace detail {

void rememberDesktop(const QString &applicationSheet)
{
    State &s = state();
    // Only the first call records the palette, so a later call after the skin set its own palette
    // cannot overwrite the desktop's; the sheet is replaced on each call.
    if (!s.desktopPalette)
        s.desktopPalette = QGuiApplication::palette();
    s.applicationSheet = applicationSheet;
}

} // namespace detail

} // namespace kelo::ui::skin
