#pragma once

namespace kelo::controls {

// Registers the custom layout tags "KeloHeaderUI", "GifControlUI", "KeloEditUI" and "RoundProgressUI" with
// the window base. Call once at start (the executable, the screenshot driver and widget tests do).
void registerControls();

} // namespace kelo::controls
