// The program's command-line switches ("/DEBUG", "/CH:<folder>", "/DERSOC:<company>",
// "/UTIMOT:<user>:<password>", "/UT:<identifier>").
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace fo::win {

// A switch begins with "/" at the start of the line or after a blank; its value runs to the next
// blank followed by "/", trimmed, so Linux paths work: "/CH:/srv/my data/ACME /DEBUG" gives
// "/srv/my data/ACME". The original also ended a value at any "/"; a switch of the program glued
// to a plain value ("/DERSOC:ACME/UTIMOT:...") still ends it, but never a path ("/CH:/srv/UT:x");
// any other "/" belongs to the value.
// Switch names compare without regard to case. Values keep their case: the original read the
// whole line in upper case, so callers upper-case "/UT:", "/UTIMOT:" and "/DERSOC:" values.
class CommandLine {
public:
    explicit CommandLine(const QString& text = {});
    // The arguments after the program name as the system gives them: each one is split on its own,
    // so a blank followed by "/" inside one argument stays in its value.
    static CommandLine fromArguments(const QStringList& arguments);

    const QString& text() const { return m_text; }
    bool isEmpty() const { return m_text.trimmed().isEmpty(); }

    // "/DERSOC" is also present when written "/DERSOC:ACME", as in the original.
    bool has(const QString& name) const;
    // name ends with ":"; nullopt when the switch is absent.
    std::optional<QString> value(const QString& name) const;

private:
    struct Switch {
        QString name; // "/CH:" or "/DEBUG" as typed
        QString value;
    };

    void parse(const QString& text, bool blankStarts);

    QString m_text;
    std::vector<Switch> m_switches;
};

} // namespace fo::win
