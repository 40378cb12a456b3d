// The output choices offered by the report windows and the check of a chosen parameter set.
#include "app/shared/OutputChoice.h"

#include "app/shared/SharedUtilityServices.h"
#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"

#include <QStringList>

namespace fo::app {

namespace {

// A preference counts as offered only when it reads exactly "O"; any other value, empty included,
// withholds the output.
bool offered(const char* key)
{
    return sharedUtilityServices().GetPref(QString::fromLatin1(key)) == QLatin1String("O");
}

// The order is fixed: screen, fine printer, fast printer, archive, fax. A withheld entry stays as
// an empty string, so the positions never shift. Archive and fax need both the caller's flag and
// their preference.
QStringList outputCaptions(bool screen, bool fax, bool archive)
{
    return {
        screen ? QStringLiteral("&Ecran") : QString(),
        offered("EDIT01") ? QStringLiteral("&Imprimante soignée") : QString(),
        offered("EDIT02") ? QStringLiteral("Imprimante &rapide") : QString(),
        offered("EDIT03") && archive ? QStringLiteral("Archi&ve") : QString(),
        offered("EDIT04") && fax ? QStringLiteral("Envoi &télécopie") : QString(),
    };
}

} // namespace

QString BuildOutputChoice(bool screen, bool fax, bool archive)
{
    const QStringList captions = outputCaptions(screen, fax, archive);
    auto& state = core::programState();
    state.blackAndWhite = offered("EDIT05");
    // With only screen and EDIT01 on, the five captions give "&Ecran;&Imprimante soignée;;;", and
    // the return value is "&Ecran;&Imprimante soignée;;;;#F".
    state.outputChoices = captions.join(QLatin1Char(';'));
    return state.outputChoices + QStringLiteral(";#F");
}

bool OutputOffered(const QString& letter, bool screen, bool fax, bool archive)
{
    // The letter must be a single character after trimming. It is compared in upper case with the
    // character after each caption's first "&", so "r" matches "Imprimante &rapide" and empty
    // captions never match.
    const QString wanted = letter.trimmed().toUpper();
    if (wanted.size() != 1)
        return false;
    for (const QString& caption : outputCaptions(screen, fax, archive)) {
        const qsizetype amp = caption.indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < caption.size() && caption.mid(amp + 1, 1).toUpper() == wanted)
            return true;
    }
    return false;
}

bool CheckEditionParamChoice(const QString& reportType, EditionParamList& list)
{
    // The refusals are tried in order: no sets at all, no selection, then a selected number that
    // the parameter database does not hold.
    QString text;
    if (list.count() == 0) {
        text = QStringLiteral("!#Veuillez créer un paramétrage pour cette édition,@(Option Utilitaires/Paramétrages des éditions).");
    } else if (const auto number = list.selectedNumber(); !number) {
        text = QStringLiteral("!Veuillez sélectionner un paramétrage,@dans la liste des paramétrages.");
    } else if (!sharedUtilityServices().EditionParamExists(reportType, *number)) {
        text = QStringLiteral("!#Le numéro de paramétrage n'existe pas.");
    } else {
        return true;
    }
    list.setFocus();
    core::errorServices().ShowMessage(text, QStringLiteral("Validation"));
    return false;
}

} // namespace fo::app
