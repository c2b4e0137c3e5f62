#pragma once

#include <QStringList>
#include <QUiLoader>

#include <functional>

class QIODevice;

namespace kelo::ui {

namespace detail {

// QUiLoader loads every Qt Designer plug-in it finds under the library paths while it is constructed (Qt
// Quick's, for one, with Qt Quick and QML); our layouts need none. Constructed before the QUiLoader base, this
// hides the library paths until the loader has been made.
class DesignerPluginsHidden
{
protected:
    DesignerPluginsHidden();
    void showLibraryPaths();

private:
    QStringList m_libraryPaths;
};

} // namespace detail

// Builds widget trees from the skin's .ui layouts. Tags are answered in this order: the window's own hook,
// the ControlRegistry, then Qt's widgets. A tag that nobody creates is an error (QUiLoader alone would drop
// it and everything inside it without a word): load() then returns nullptr and errors() says which tag.
// After loading, "skinFont" properties are turned into fonts of the skin's font table.
class LayoutLoader : private detail::DesignerPluginsHidden, public QUiLoader
{
public:
    using TagHook = std::function<QWidget *(const QString &tag, QWidget *parent)>;

    explicit LayoutLoader(TagHook windowTags = {});

    // ":/skin/<layoutName>.ui"
    static QString layoutPath(const QString &layoutName);

    // nullptr on failure; the failure is reported through reportUiFault.
    QWidget *loadLayout(const QString &layoutName, QWidget *parent);
    QWidget *loadDevice(QIODevice *device, const QString &what, QWidget *parent);

    QStringList errors() const { return m_errors; }

    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override;
    QLayout *createLayout(const QString &className, QObject *parent, const QString &name) override;

private:
    TagHook m_windowTags;
    QStringList m_errors;
};

// Applies the font table ("skinFont" property) to every widget of a tree.
void applySkinFonts(QWidget *root);
// A button that shows only a picture is named for screen readers by its tool tip, a field without a label by
// its placeholder.
void nameIconButtons(QWidget *root);
// Makes the named controls of a tree stops of the Tab chain (layouts keep clicks from taking the focus with
// Qt::NoFocus; the keyboard must reach them all the same). The chain keeps the tree's order.
void makeTabStops(QWidget *root, const QStringList &names);
// Every button a layout keeps from taking the focus on a click (Qt::NoFocus) is a Tab stop all the same, except
// the caption's (Esc closes a window, the window manager's keys minimise and maximise it). Layouts loaded through
// the loader get this.
void makeButtonsTabStops(QWidget *root);
// Names the control `field` of a tree for screen readers by the text of its label `label`.
void nameByLabel(QWidget *root, const QString &field, const QString &label);

} // namespace kelo::ui
