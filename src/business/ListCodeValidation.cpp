// Checking a usual-bank or journal code typed in an entry field.
#include "business/ListCodeValidation.h"

#include "business/ClsGroupe.h"
#include "business/ClsJournal.h"
#include "core/errors/ErrorServices.h"
#include "core/data/ValueHelpers.h"

namespace fo::business {

namespace {

// Loads the record of the code (mode 3, a new one, for a blank code or one that does not exist),
// opens its window and gives back the code it left, blank when none.
template <typename Record, typename InitFn>
QString throughWindow(QObject* parent, const QString& code, InitFn init)
{
    Record record;
    const int mode = code.trimmed().isEmpty() ? RecordClass::ModeNewFree : RecordClass::ModeRead;
    bool loaded = init(record, code, mode);
    if (!loaded && mode != RecordClass::ModeNewFree)
        loaded = init(record, code, RecordClass::ModeNewFree);
    if (!loaded)
        return {};
    record.Affiche(parent);
    return record.vCode();
}

} // namespace

vb::Variant ValidateListCode(QObject* parent, const QString& listCode, ListCodeEntry* entry, const vb::Variant& value)
{
    vb::Variant code = entry ? entry->value() : (value.isEmpty() ? vb::Variant(QString()) : value);
    if (entry && !entry->ValideSaisie()) {
        core::errorServices().ShowMessage(QStringLiteral("!#") + entry->GetMessageErreur(), QStringLiteral("Erreur de saisie"));
        return code;
    }
    const QString text = core::IsBlank(code) ? QString() : code.toString();
    QString chosen;
    if (listCode == QLatin1String("LBQEUSU")) {
        chosen = throughWindow<ClsGroupe>(parent, text, [&listCode](ClsGroupe& r, const QString& c, int m) {
            return r.Init(listCode, c, m);
        });
    } else if (listCode == QLatin1String("LJOURN")) {
        chosen = throughWindow<ClsJournal>(
            parent, text, [](ClsJournal& r, const QString& c, int m) { return r.Init(c, m); });
    } else {
        return code;
    }
    return chosen.trimmed().isEmpty() ? code : vb::Variant(chosen);
}

} // namespace fo::business
