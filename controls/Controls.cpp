/*
 * Registers each custom control class with the window base's registry under its layout tag.
 */
#include "controls/Controls.h"

#include "controls/CGifControlUI.h"
#include "controls/CHeaderIconUI.h"
#include "controls/CKeloEditUI.h"
#include "controls/CRoundProgressUI.h"
#include "platform/ui/ControlRegistry.h"

namespace kelo::controls {

namespace {

template<typename Control> void add(const char *tag)
{
    // The factory makes a new control as a child of the parent it is given.
    ui::ControlRegistry::add(QString::fromLatin1(tag), [](QWidget *parent) { return new Control(parent); });
}

} // namespace

void registerControls()
{
    add<CHeaderIconUI>("KeloHeaderUI");
    add<CGifControlUI>("GifControlUI");
    add<CKeloEditUI>("KeloEditUI");
    add<CRoundProgressUI>("RoundProgressUI");
}

} // namespace kelo::controls
