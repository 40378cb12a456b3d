// The task file's and workstation identity's messages shown through the message dialog.
#pragma once
#include "core/MessageSink.h"

namespace fo::app {

class DialogMessageSink final : public core::MessageSink {
public:
    int showMessage(const QString& text, const QString& title) override;
};

} // namespace fo::app
