/*
 * Journal helpers shared by the entry windows. They look up a bank/cash journal's name, check a
 * journal code when its field is left and offer to create a missing one, check that cash payments
 * ("E") use a cash journal, and edit the note. Each check builds its own ClsJournal with messages
 * off, and Existe is always tested before Init, so an unknown code gives a plain false or an empty
 * name.
 */
#include "EntryWindowParts.h"

#include "business/ClsJournal.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/frmMemo.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdLabel.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/Variant.h"

namespace fo::receivables {

QString JournalName(const QString& code)
{
    if (code.isEmpty())
        return {};
    business::ClsJournal journal;
    journal.SetMessage(false);
    return journal.Existe(code) && journal.Init(code, 0) ? journal.vNom() : QString();
}

void ShowJournalName(forms::StdSais* field, forms::StdLabel* label)
{
    label->setCaption(JournalName(field->text().trimmed()));
}

bool JournalFieldLeft(QWidget* window, forms::StdSais* field, forms::StdLabel* label, const QString& current)
{
    const QString code = field->text().trimmed();
    // An unchanged code, including an unchanged empty one, is accepted without reading the
    // journal.
    if (code == current)
        return true;
    if (code.isEmpty()) {
        label->setCaption(QString());
        return true;
    }
    auto refuse = [&]() {
        field->setText(current);
        ShowJournalName(field, label);
        field->GardeFocus();
        return false;
    };
    // After a creation the loop starts again with a fresh journal object, so the code is accepted
    // only once it can be read; if the user declines at any round, the old value comes back.
    for (;;) {
        business::ClsJournal journal;
        journal.SetMessage(false);
        if (journal.Existe(code) && journal.Init(code, 0)) {
            label->setCaption(journal.vNom());
            return true;
        }
        const int answer = core::ShowMessage(
            QStringLiteral("!#Le code '") + code + QStringLiteral("' n'existe pas.@Voulez-vous le créer ?"),
            QStringLiteral("Banque/Caisse"), QStringLiteral("&Oui;+-&Non"));
        if (answer != 1)
            return refuse();
        business::ClsJournal created;
        // When the new record cannot be set up, false is returned as is: the field text is not
        // restored and the focus is not kept, unlike refuse.
        if (!created.Init(code, business::RecordClass::ModeNewFree))
            return false;
        created.Affiche(window);
        if (!created.Existe(code))
            return refuse();
    }
}

bool CheckCashJournal(forms::StdSais* field, const vb::Variant& mode)
{
    const QString code = field->text().trimmed();
    // Only mode "E" is checked; an empty code, a null mode or any other mode passes.
    if (code.isEmpty() || mode.isNull() || mode.toString() != QLatin1String("E"))
        return true;
    business::ClsJournal journal;
    journal.SetMessage(false);
    if (journal.Existe(code) && journal.Init(code, 0) && journal.vFlCaisse() != 0)
        return true;
    core::InputError(field, QStringLiteral("Le code '") + code + QStringLiteral("' n'est pas un journal de caisse."));
    return false;
}

QString EditNote(QWidget* window, const QString& note, forms::StdBout* button)
{
    const QString edited = core::EditMemoText(note, window->windowTitle());
    // The tip shows the first 80 characters of the edited note.
    button->setToolTip(edited.left(80));
    return edited;
}

} // namespace fo::receivables
