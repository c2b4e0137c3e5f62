#pragma once

#include <QString>

namespace kelo::test {

// Text written in the test's own (UTF-8) source.
inline QString u(const char *text) { return QString::fromUtf8(text); }

} // namespace kelo::test
