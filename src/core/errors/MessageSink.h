// Where the task file and workstation logic send messages; the windows layer supplies ShowMessage.
#pragma once

#include <QString>

namespace fo::core {

// The default shows nothing, so that the logic runs and is tested without windows.
class MessageSink {
public:
    virtual ~MessageSink() = default;

    // The text keeps its leading codes ("!#", "i#", ...) and "@" line breaks; the result is the
    // index of the button chosen.
    virtual int showMessage(const QString& text, const QString& title)
    {
        Q_UNUSED(text);
        Q_UNUSED(title);
        return 0;
    }

    // A trapped engine error the caller could not handle, with the tag of the operation.
    virtual void reportError(int number, const QString& description, const QString& tag)
    {
        Q_UNUSED(number);
        Q_UNUSED(description);
        Q_UNUSED(tag);
    }

    // The main window's message bar, which a wait for other stations overwrites.
    virtual QString statusText() const { return {}; }
    virtual void showStatus(const QString& text) { Q_UNUSED(text); }

    static MessageSink& silent();
};

} // namespace fo::core
