// What error reporting and the database helpers need from the windows above: messages, the
// message bar, the loaded windows, the wait pointer and the report runtime's abort.
#pragma once

#include "core/errors/MessageSink.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace fo::core {

// The titles of the loaded windows, in load order as far as the windows layer knows it.
class LoadedWindows {
public:
    virtual ~LoadedWindows() = default;
    virtual QStringList loadedWindowTitles() const = 0;
};

// Filled by the windows layer at start-up (InstallErrorServices) and by the report runtime; each
// empty slot does what a program without windows would: nothing shown, answer 0.
struct ErrorServices {
    // ShowMessage: text with its markers, title, button list; the 1-based button chosen.
    std::function<int(const QString& text, const QString& title, const QString& buttons)> showMessage;
    // A plain system message box.
    std::function<void(const QString& text)> systemMessage;
    // The main window's message bar.
    std::function<QString()> statusText;
    std::function<void(const QString& text)> showStatus;
    // The hourglass pointer and a repaint of the active window.
    std::function<void()> showWaitCursor;
    // Stops the report output in progress. Empty: the program's printing flags are cleared.
    std::function<void()> abortPrinting;
    LoadedWindows* loadedWindows = nullptr;

    int ShowMessage(const QString& text, const QString& title = {}, const QString& buttons = {}) const;
    void SystemMessage(const QString& text) const;
    QString StatusText() const;
    void ShowStatusMessage(const QString& text) const;
    void ShowWaitCursor() const;
    void AbortPrinting() const;
    QStringList LoadedWindowTitles() const;
};

ErrorServices& errorServices();

// A message sink over the error services, for the task file and the station transactions:
// their reported engine errors go to ReportError.
MessageSink& programMessages();

// Keeps the message bar's text and puts it back on the way out (the waits overwrite it).
class StatusTextKeeper {
public:
    StatusTextKeeper();
    ~StatusTextKeeper();
    StatusTextKeeper(const StatusTextKeeper&) = delete;
    StatusTextKeeper& operator=(const StatusTextKeeper&) = delete;

private:
    bool m_keep;
    QString m_text;
};

} // namespace fo::core
