#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace kelo::ui {

// The process-wide table of custom layout tags ("KeloHeaderUI", …) and the functions that create them.
// A library registers its controls once at start (see kelo::controls::registerControls); windows that answer
// extra tags of their own override SkinWindow::createControl instead.
class ControlRegistry
{
public:
    using Factory = std::function<QWidget *(QWidget *parent)>;

    static void add(const QString &tag, Factory factory);
    static bool contains(const QString &tag);
    // nullptr when the tag is not registered.
    static QWidget *create(const QString &tag, QWidget *parent);
};

} // namespace kelo::ui
