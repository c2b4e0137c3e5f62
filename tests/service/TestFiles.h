#pragma once

#include <QFile>
#include <QString>

namespace kelo::testing {

// Writes a small file (a stand-in program when `executable`) and returns its path.
inline QString writeFile(const QString &path, bool executable = false)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(executable ? "#!/bin/sh\n" : "lesson");
    file.close();
    if (executable)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace kelo::testing
