#pragma once

#include <QString>
#include <QStringList>

namespace kelo {

// The client's command line, beyond the recorded-lesson hand-off: "--deploy FILE", "--lang en|zh", "--help",
// "--version", "--autostart", and the crash restart's "/AppCrash <dump>" (accepted and otherwise ignored). Only options
// starting with "--" are checked; any other argument (a path that does not exist, a stray word, the toolkit's
// own "-platform NAME") is set aside and start-up goes on.
struct StartOptions
{
    QString deployFile;
    QString language;
    bool help = false;
    bool version = false;
    bool afterCrash = false;
    bool autostart = false; // "--autostart": started with the desktop session (the autostart entry)
    QString demoWalkDir; // "--demo-walk DIR": sign in with the demo account and photograph the windows
    QString error;       // an option the client does not know, or one without its value
    QStringList ignored; // arguments that are none of ours

    // What a new copy of this client needs to run like this one: the deployment file (as an absolute path)
    // and the language, when they were named.
    QStringList restartArguments() const;

    static StartOptions parse(const QStringList &arguments); // without the program name
    static QString usage();
};

} // namespace kelo
