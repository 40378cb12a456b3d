// What the start-up procedure reads from its command line.
#pragma once
#include <QString>

namespace fo::app {

struct StartupOptions {
    // No argument at all: no window, the program ends.
    bool empty = true;
    bool debug = false; // "/DEBUG"
    bool lastCompany = false; // "/DERSOC" or "/DERSOC:"
    QString company; // "/DERSOC:" value, upper case
    bool hasUserPassword = false; // "/UTIMOT:"
    QString user; // upper case
    QString password; // never logged or shown
    bool hasDataPath = false; // "/CH:"
    QString dataPath;
    QString computerIdentifier; // "/UT:" value, upper case

    bool showSplash() const { return !debug && !lastCompany; }

    static StartupOptions parse(const QString& commandLine);
};

// The command line without the "/UTIMOT:" switch and its value, for every use that could end up
// in a journal, a message or another program's arguments.
QString CommandLineWithoutPassword(const QString& commandLine);

} // namespace fo::app
