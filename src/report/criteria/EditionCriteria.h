// Selection criteria of the report-selection windows: their syntax check, their SQL, the text
// of a pick list, and the state texts of saved criteria sets.
#pragma once

#include "core/data/CriteriaSql.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace fo::report {

// The outcome of a criteria check: the text to put back in the field and, on a fault, the
// message (with its "!#" marker) to show under "Erreur de saisie".
struct CriteriaCheck {
    bool ok = true;
    QString text;
    QString message;
};

// An empty text or "Tout" in any case becomes "Tout"; other texts are upper-cased. "Tout" keeps
// its spelling so that windows comparing it exactly still see "no condition".
CriteriaCheck CheckCriteriaText(const QString& text, int maxLength, bool digitsOnly = false, bool signsAllowed = false);


using core::CriteriaToSql;
using core::IsAllCriteria;

// The criteria text of picked identifiers: at most 255 characters. retained is set to the
// number kept when some were dropped (the caller warns), else -1.
QString PickListText(const QStringList& identifiers, int* retained = nullptr);
QString PickListWarning(int retained);

// The state text of a window's entry controls: "name index=value|" for each, the index blank
// when the control has none. "%", "|" and "=" inside values are written %25, %7C and %3D so
// that any value comes back as it was.
using CriteriaEntry = std::pair<QString, QString>; // key ("Saisie 3"), value
QString CriteriaStateText(const QList<CriteriaEntry>& entries);
QList<CriteriaEntry> ParseCriteriaStateText(const QString& text);
QString CriteriaKey(const QString& name, int index);

// Tab indexes excluded from the state text, each between slashes: "/3/5/".
bool IsExcludedTabIndex(const QString& exclusions, int tabIndex);

} // namespace fo::report
