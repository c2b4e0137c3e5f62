/*
 * Wraps QUiLoader so that a .ui layout's tags are created by the window's hook, then by
 * ControlRegistry, then by Qt itself. Any tag that nobody creates is recorded in m_errors.
 * loadDevice() throws away a tree with any error and reports it. A tree that loads cleanly gets
 * skin fonts, resolved style sheets, accessible names and Tab stops, in that order. The free
 * functions are those finishing passes and can also run on other trees.
 */
#include "platform/ui/LayoutLoader.h"

#include "platform/ui/ControlRegistry.h"
#include "platform/ui/Skin.h"
#include "platform/ui/UiFault.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QWidget>

namespace kelo::ui {

namespace {

bool isQtWidget(const QString &className)
{
    // Built once, on first use, from a loader of its own; Line is added so that this tag also goes
    // to QUiLoader.
    static const QSet<QString> known = [] {
        const QStringList names = LayoutLoader().availableWidgets();
        QSet<QString> set(names.begin(), names.end());
        set.insert(QStringLiteral("Line"));
        return set;
    }();
    return known.contains(className);
}

} // namespace

namespace detail {

DesignerPluginsHidden::DesignerPluginsHidden()
    : m_libraryPaths(QCoreApplication::libraryPaths())
{
    // Runs before the QUiLoader base because this base is listed first, so the paths are empty
    // while QUiLoader is constructed.
    QCoreApplication::setLibraryPaths({});
}

void DesignerPluginsHidden::showLibraryPaths()
{
    QCoreApplication::setLibraryPaths(m_libraryPaths);
}

} // namespace detail

LayoutLoader::LayoutLoader(TagHook windowTags)
    : m_windowTags(std::move(windowTags))
{
    // The QUiLoader base exists by now, so the saved paths are put back for the rest of the
    // application.
    showLibraryPaths();
    clearPluginPaths(); // no Designer plug-ins: custom tags come from the window and the ControlRegistry
    setTranslationEnabled(true);
}

QString LayoutLoader::layoutPath(const QString &layoutName)
{
    return QStringLiteral(":/skin/%1.ui").arg(layoutName);
}

QWidget *LayoutLoader::createWidget(const QString &className, QWidget *parent, const QString &name)
{
    QWidget *widget = m_windowTags ? m_windowTags(className, parent) : nullptr;
    if (!widget)
        widget = ControlRegistry::create(className, parent);
    // A promoted class that is not registered would otherwise quietly become its base class.
    if (!widget && isQtWidget(className))
        widget = QUiLoader::createWidget(className, parent, name);
    if (!widget) {
        m_errors << QStringLiteral("no control for the tag [%1] (name [%2])").arg(className, name);
        return nullptr;
    }
    // Set here because controls from the hook or the registry are created without a name.
    widget->setObjectName(name);
    return widget;
}

QLayout *LayoutLoader::createLayout(const QString &className, QObject *parent, const QString &name)
{
    QLayout *layout = QUiLoader::createLayout(className, parent, name);
    if (!layout)
        m_errors << QStringLiteral("no layout of the kind [%1] (name [%2])").arg(className, name);
    return layout;
}

QWidget *LayoutLoader::loadLayout(const QString &layoutName, QWidget *parent)
{
    QFile file(layoutPath(layoutName));
    if (!file.open(QIODevice::ReadOnly)) {
        reportUiFault(QStringLiteral("layout [%1] is not in the skin").arg(layoutName));
        return nullptr;
    }
    return loadDevice(&file, layoutName, parent);
}

QWidget *LayoutLoader::loadDevice(QIODevice *device, const QString &what, QWidget *parent)
{
    // Errors belong to one load, so a loader can be reused.
    m_errors.clear();
    QWidget *root = load(device, parent);
    if (!root)
        m_errors << errorString();
    if (!m_errors.isEmpty()) {
        // Any recorded tag error discards the whole tree, even when load() built one; delete on
        // null does nothing.
        delete root;
        reportUiFault(
            QStringLiteral("layout [%1] failed: %2").arg(what, m_errors.join(QStringLiteral("; "))));
        return nullptr;
    }
    applySkinFonts(root);
    skin::resolveStyleSheets(root);
    nameIconButtons(root);
    makeButtonsTabStops(root);
    return root;
}

void nameIconButtons(QWidget *root)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        // A button takes its tool tip only when it has no text and no accessible name of its own.
        if (button->text().isEmpty() && button->accessibleName().isEmpty() && !button->toolTip().isEmpty())
            button->setAccessibleName(button->toolTip());
    }
    for (QLineEdit *field : root->findChildren<QLineEdit *>()) {
        if (field->accessibleName().isEmpty() && !field->placeholderText().isEmpty())
            field->setAccessibleName(field->placeholderText());
    }
}

void makeTabStops(QWidget *root, const QStringList &names)
{
    for (QWidget *control : root->findChildren<QWidget *>()) {
        // Controls that already take the focus keep their policy; only Qt::NoFocus ones are raised
        // to Qt::TabFocus.
        if (control->focusPolicy() == Qt::NoFocus && names.contains(control->objectName()))
            control->setFocusPolicy(Qt::TabFocus);
    }
}

void makeButtonsTabStops(QWidget *root)
{
    static const QStringList caption {QStringLiteral("minbtn"),  QStringLiteral("maxbtn"),
                                      QStringLiteral("restorebtn"), QStringLiteral("close_btn"),
                                      QStringLiteral("btn_min"), QStringLiteral("btn_close")};
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->focusPolicy() == Qt::NoFocus && !caption.contains(button->objectName()))
            button->setFocusPolicy(Qt::TabFocus);
    }
}

void nameByLabel(QWidget *root, const QString &field, const QString &label)
{
    auto *control = root->findChild<QWidget *>(field);
    auto *text = root->findChild<QLabel *>(label);
    if (control && text)
        control->setAccessibleName(text->text().remove(QLatin1Char('&')).remove(QLatin1Char(':')).remove(QChar(0xff1a)).trimmed());
}

void applySkinFonts(QWidget *root)
{
    const auto apply = [](QWidget *widget) {
        const QVariant id = widget->property("skinFont");
        // A widget without the property keeps its font.
        if (id.isValid())
            widget->setFont(skin::font(id.toInt()));
    };
    // findChildren does not include the root, so the root is done first.
    apply(root);
    const auto children = root->findChildren<QWidget *>();
    for (QWidget *child : children)
        apply(child);
}

} // namespace kelo::ui
