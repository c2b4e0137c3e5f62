#pragma once

#include <QString>
#include <QStringList>

namespace kelo {

// The client's command line, beyond the recorded-lesson hand-off: "--deploy FILE", "--lang en|zh", "--help",
// "--version", and the crash restart's "/AppCrash <dump>" (accepted and otherwise ignored).
struct StartOptions
{
    QString deployFile;
    QString language;
    bool help = false;
    bool version = false;
    bool afterCrash = false;
    QString demoWalkDir; // "--demo-walk DIR": sign in with the demo account and photograph the windows
    QString error;       // an option the client does not know, or one without its value

    static StartOptions parse(const QStringList &arguments); // without the program name
    static QString usage();
};

} // namespace kelo
