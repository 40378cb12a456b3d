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

// A station that reaches `folder` only by its own path `ownPath` (an empty folder the others see
// empty), as a machine reaches a share through its own mount. True when this machine can give a
// process mounts of its own (a user and mount namespace); the program and arguments that start
// the child `name` so go in `program` and `arguments`.
bool ownMountsAvailable();
void childWithOwnMount(const QString& folder, const QString& ownPath, const QString& name, const QStringList& args,
                       QString& program, QStringList& arguments);

} // namespace fotest

#define FO_CHILD_MAIN(name, fn) \
    static const bool fo_child_registered_##name = ::fotest::registerChild(QStringLiteral(#name), fn)
