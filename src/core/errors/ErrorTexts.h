// The French text shown for a run-time or engine error number, and whether it ends the handler.
#pragma once

#include <QString>

namespace fo::core {

struct ErrorText {
    QString text;
    bool fatal = true;
};

// An unknown number gives the error's own description (or "Problème de fichiers ou de matériel"
// when it is empty) followed by ".", fatal.
ErrorText errorTextFor(int number, const QString& description);

} // namespace fo::core
