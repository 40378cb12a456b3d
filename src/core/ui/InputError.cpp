// An entry error on an input field, shown under "Erreur de saisie" with the focus back on the field.
#include "ShowMessage.h"
#include "platform/forms/StdSais.h"

namespace fo::core {

void InputError(fo::forms::StdSais* control, const QString& text)
{
    QString message = text;
    if (message.isEmpty()) {
        QString own = control ? control->GetMessageErreur() : QString();
        // A field asked before it checked anything still explains what it takes.
        if (own.isEmpty() && control)
            own = control->entryFormat().errorText();
        message = QStringLiteral("!#") + own;
    }
    if (control)
        control->GardeFocus();
    ShowMessage(message, QStringLiteral("Erreur de saisie"), QStringLiteral("-+&Ok"));
}

} // namespace fo::core
