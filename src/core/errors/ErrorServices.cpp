// The error services' defaults, and the message sink that reports through them.
#include "core/errors/ErrorServices.h"

#include "core/state/AppState.h"
#include "core/errors/CurrentError.h"
#include "core/state/ProgramState.h"
#include "core/errors/ReportError.h"

namespace fo::core {

int ErrorServices::ShowMessage(const QString& text, const QString& title, const QString& buttons) const
{
    // With no message slot the answer is 0, which is no 1-based button.
    return showMessage ? showMessage(text, title, buttons) : 0;
}

void ErrorServices::SystemMessage(const QString& text) const
{
    if (systemMessage)
        systemMessage(text);
}

QString ErrorServices::StatusText() const
{
    return statusText ? statusText() : QString();
}

void ErrorServices::ShowStatusMessage(const QString& text) const
{
    if (showStatus)
        showStatus(text);
}

void ErrorServices::ShowWaitCursor() const
{
    if (showWaitCursor)
        showWaitCursor();
}

void ErrorServices::AbortPrinting() const
{
    // An installed abort handler acts alone; the printing flags are left to it.
    if (abortPrinting) {
        abortPrinting();
        return;
    }
    // Without a handler, both printing flags are reset directly.
    programState().listPrinting = false;
    programState().printing = 0;
}

QStringList ErrorServices::LoadedWindowTitles() const
{
    return loadedWindows ? loadedWindows->loadedWindowTitles() : QStringList();
}

ErrorServices& errorServices()
{
    static ErrorServices services;
    return services;
}

namespace {

// Forwards the sink's calls to the error services. reportError stores the number and description
// with an empty source, then runs ReportError, which clears the error again.
class ProgramMessages final : public MessageSink {
public:
    int showMessage(const QString& text, const QString& title) override
    {
        // No button list is passed, so the services get an empty list.
        return errorServices().ShowMessage(text, title);
    }
    void reportError(int number, const QString& description, const QString& tag) override
    {
        currentError().set(number, description);
        ReportError(tag);
    }
    QString statusText() const override { return errorServices().StatusText(); }
    void showStatus(const QString& text) override { errorServices().ShowStatusMessage(text); }
};

} // namespace

MessageSink& programMessages()
{
    static ProgramMessages sink;
    return sink;
}

// m_keep is declared before m_text, so it is set first and m_text can test it. As the automation
// server, nothing is saved or restored.
StatusTextKeeper::StatusTextKeeper()
    : m_keep(!appState().automationServer)
    , m_text(m_keep ? errorServices().StatusText() : QString())
{
}

StatusTextKeeper::~StatusTextKeeper()
{
    // Puts back the saved text, even "", over whatever a wait showed meanwhile.
    if (m_keep)
        errorServices().ShowStatusMessage(m_text);
}

} // namespace fo::core
