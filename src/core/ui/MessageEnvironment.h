// What the message window takes from its surroundings: clock, beep, help, owner, plain message box.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace fo::core {

struct MessageEnvironment {
    // Milliseconds from any fixed origin; the key guard measures with it.
    std::function<qint64()> clockMs;
    std::function<void()> beep;
    // Opens the help at a topic for a window (the window manager's help viewer).
    std::function<void(QWidget* window, int topic)> showHelp;
    // The plain system message shown when the dialog itself fails.
    std::function<void(const QString& text)> systemMessage;
    // The owner of message windows (the main window); none until the main window exists. Guarded,
    // so an owner destroyed without clearing it is never used afterwards.
    QPointer<QWidget> owner;

    // Back to the real clock, the system beep, no help and a plain message box.
    void reset();
};

// The one environment of the program; tests replace its members and reset it afterwards.
MessageEnvironment& messageEnvironment();

// The environment's beep; the system's when a test left none.
void Beep();

} // namespace fo::core
