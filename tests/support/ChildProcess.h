// Runs a named function of the test executable in a separate process, for multi-station tests.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace fotest {

using ChildMain = std::function<int(const QStringList& args)>;

// Registers a child entry point; use FO_CHILD_MAIN at namespace scope.
bool registerChild(const QString& name, ChildMain entry);

// Called from main: when argv asks for a child, runs it and returns true with its exit code.
bool runChildIfAsked(int argc, char** argv, int& exitCode);

// Command line that starts the child `name` of the current executable with `args`.
QStringList childArguments(const QString& name, const QStringList& args);
QString selfExecutable();

} // namespace fotest

#define FO_CHILD_MAIN(name, fn) \
    static const bool fo_child_registered_##name = ::fotest::registerChild(QStringLiteral(#name), fn)
