// The eight report-selection windows' differences and their selection conditions.
#include "editions/EditionSelection.h"

#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/DateTime.h"
#include "report/criteria/EditionCriteria.h"

#include <QStringList>

namespace fo::editions {

namespace {

using jet::JetQuote;

// Pairs a window kind with the name its window is opened under; the table below is searched in
// both directions by linear scan.
struct KindName {
    EditionKind kind;
    const char* name;
};

// One entry per kind, so each lookup finds at most one match. The aged balance name keeps its
// capital "F"; KindOfWindow compares without case, so any spelling finds it.
const KindName kindNames[] = {
    { EditionKind::Ech, "frmEditEch" }, { EditionKind::Mens, "frmEditMens" },
    { EditionKind::Rgl, "frmEditRgl" }, { EditionKind::Effet, "frmEditEffet" },
    { EditionKind::EffetR, "frmEditEffetR" }, { EditionKind::Trt, "frmEditTrt" },
    { EditionKind::Cons, "frmEditCons" }, { EditionKind::Agee, "FrmEditAgee" },
};

// Used by ReportTypeCode for the two bill kinds. Bills to send (Effet) map optionEdi 0, 1, 2 to
// "NE", "E", "R", and every other kind maps them to "A", "R", "I". optionEdi is clamped first, so
// a value such as 5 reads index 2 and -1 reads index 0. Example: Effet, customers, optionEdi 0
// gives "LEFF" + "C" + "NE" = "LEFFCNE".
QString optionCode(const EditionSetup& s)
{
    if (s.kind == EditionKind::Effet) {
        static const char* codes[] = { "NE", "E", "R" };
        return QString::fromLatin1(codes[qBound(0, s.optionEdi, 2)]);
    }
    static const char* codes[] = { "A", "R", "I" };
    return QString::fromLatin1(codes[qBound(0, s.optionEdi, 2)]);
}

// The captions of a ";"-separated list whose key letter (after "&") is one of keys.
QStringList captionsWithKeys(const QString& list, const QString& keys)
{
    // The key letter is the upper-cased character after the first "&". When there is no "&", or it
    // is the last character, the first character is used. Examples: "Carte &Bancaire" gives 'B',
    // "L.C.&R. papier" gives 'R', "Traite" gives 'T'. Empty captions never reach the test because
    // the split skips them.
    QStringList out;
    for (const QString& caption : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype amp = caption.indexOf(QLatin1Char('&'));
        const QChar key = amp >= 0 && amp + 1 < caption.size() ? caption.at(amp + 1).toUpper()
                                                               : (caption.isEmpty() ? QChar() : caption.at(0).toUpper());
        if (keys.contains(key))
            out << caption;
    }
    return out;
}

// Makes a preferences list fit for PaymentModeChoices. One leading apostrophe is dropped, empty
// items vanish, and any "T&out" (any case) is removed so the caller can append it exactly once.
// Example: "'&Chèque;;T&OUT" becomes "&Chèque".
QString cleanList(QString list)
{
    if (list.startsWith(QLatin1Char('\'')))
        list.remove(0, 1);
    QStringList items = list.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The lists of the preferences may already end with "all".
    items.removeIf([](const QString& c) { return c.compare(QLatin1String("T&out"), Qt::CaseInsensitive) == 0; });
    return items.join(QLatin1Char(';'));
}

// Example: table "Echeance" and mode "T" give "Echeance.Modep = " followed by the quoted "T".
QString modeTerm(const QString& table, const QString& mode)
{
    return table + QStringLiteral(".Modep = ") + JetQuote::text(mode);
}

// The paid amount less the amount and the interest of a due date. SelectionCondition tests it
// against 0 for the "Soldées"/"Non soldées" boxes and, for bills to send, keeps only rows where it
// is not 0.
const QString unsettled = QStringLiteral("(Echeance.MontantRglDev - Echeance.MontantDev - Echeance.MontantInteret)");

} // namespace

// Linear scan compared without case; a name not in the table gives nullopt.
std::optional<EditionKind> KindOfWindow(const QString& windowName)
{
    for (const KindName& k : kindNames)
        if (windowName.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.kind;
    return std::nullopt;
}

// Exact match on the kind; returns an empty string if the kind has no entry.
QString WindowName(EditionKind kind)
{
    for (const KindName& k : kindNames)
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    return {};
}

// Only Mens and Agee are opened without a TypeTiers parameter; this agrees with EditionWindows.
bool HasTypeTiers(EditionKind kind)
{
    return kind != EditionKind::Mens && kind != EditionKind::Agee;
}

// The third-party letter is appended for every kind but Mens and Agee, whose codes are fixed.
// Example: EffetR, suppliers, optionEdi 2 gives "LEFFR" + "F" + "I" = "LEFFRFI".
QString ReportTypeCode(const EditionSetup& s)
{
    switch (s.kind) {
    case EditionKind::Ech: return QStringLiteral("LECHD") + s.typeTiers;
    case EditionKind::Mens: return QStringLiteral("LECHM");
    case EditionKind::Rgl: return QStringLiteral("LRGLD") + s.typeTiers;
    case EditionKind::Effet: return QStringLiteral("LEFF") + s.typeTiers + optionCode(s);
    case EditionKind::EffetR: return QStringLiteral("LEFFR") + s.typeTiers + optionCode(s);
    case EditionKind::Trt: return QStringLiteral("LECHT") + s.typeTiers;
    case EditionKind::Cons: return QStringLiteral("LCONS") + s.typeTiers;
    case EditionKind::Agee: return QStringLiteral("LBAGEE");
    }
    return {};
}

// For Effet, optionEdi is clamped into the three tails. For EffetR, 2 gives the unpaid caption and
// 1 "remis en banque"; any other value, including 0 or 3, gives "retournés acceptés". The plural
// "s" is appended to the third-party label, not to a fixed word.
QString WindowCaption(const EditionSetup& s, const QString& type)
{
    switch (s.kind) {
    case EditionKind::Ech: return QStringLiteral("Echéancier détaillé ") + type;
    case EditionKind::Mens: return QStringLiteral("Echéancier Mensuel");
    case EditionKind::Rgl: return QStringLiteral("Edition des règlements ") + type;
    case EditionKind::Effet: {
        static const char* tails[] = { " non envoyés", " en attente d'acceptation", " à relancer" };
        return QStringLiteral("Edition des effets ") + type + QStringLiteral("s") + QString::fromUtf8(tails[qBound(0, s.optionEdi, 2)]);
    }
    case EditionKind::EffetR:
        if (s.optionEdi == 2)
            return QStringLiteral("Edition des impayés ") + type + QStringLiteral("s");
        return QStringLiteral("Edition des effets ") + type + QStringLiteral("s")
            + (s.optionEdi == 1 ? QStringLiteral(" remis en banque") : QStringLiteral(" retournés acceptés"));
    case EditionKind::Trt: return QStringLiteral("Edition des Traites ") + type + QStringLiteral("s");
    case EditionKind::Cons: return QStringLiteral("Consultation ") + type;
    case EditionKind::Agee: return QStringLiteral("Balance Agée");
    }
    return {};
}

// Payments, bills received and the consultation read Reglement; every other kind reads Echeance.
// RowKeyField and FilterTable follow this choice.
QString MainTable(const EditionSetup& s)
{
    return s.kind == EditionKind::Rgl || s.kind == EditionKind::EffetR || s.kind == EditionKind::Cons
        ? QStringLiteral("Reglement")
        : QStringLiteral("Echeance");
}

// For bills to send, the bill date (DateTraite) is used only for customers with optionEdi other
// than 0; suppliers and unsent bills use the due date. For EffetR, only optionEdi 1 uses DateE.
QString DateField(const EditionSetup& s)
{
    switch (s.kind) {
    case EditionKind::Rgl: return QStringLiteral("DateR");
    case EditionKind::Effet:
        return s.optionEdi != 0 && s.typeTiers == QLatin1String("C") ? QStringLiteral("DateTraite") : QStringLiteral("DateE");
    case EditionKind::EffetR: return s.optionEdi == 1 ? QStringLiteral("DateE") : QStringLiteral("DateR");
    case EditionKind::Cons: return QStringLiteral("DateR");
    default: return QStringLiteral("DateE");
    }
}

// Effet and Cons get the bracketed name of the same table MainTable gives; the other kinds get
// MainTable's bare name.
QString FilterTable(const EditionSetup& s)
{
    if (s.kind == EditionKind::Effet)
        return QStringLiteral("[Echeance]");
    if (s.kind == EditionKind::Cons)
        return QStringLiteral("[Reglement]");
    return MainTable(s);
}

// The bill labels depend on both TypeTiers and optionEdi. Supplier bills always show the due-date
// label.
QString DateLabel(const EditionSetup& s)
{
    switch (s.kind) {
    case EditionKind::Rgl: return QStringLiteral("Règlement du :");
    case EditionKind::Cons: return QStringLiteral("Période du :");
    case EditionKind::Agee: return QStringLiteral("Date de Référence:");
    case EditionKind::Effet:
        if (s.typeTiers == QLatin1String("C") && s.optionEdi == 1)
            return QStringLiteral("Effets édités du :");
        if (s.typeTiers == QLatin1String("C") && s.optionEdi == 2)
            return QStringLiteral("Date de retour du :");
        return QStringLiteral("Echéance du :");
    case EditionKind::EffetR: return s.optionEdi == 1 ? QStringLiteral("Encaissement du:") : QStringLiteral("Date de règlement");
    default: return QStringLiteral("Echéance du :");
    }
}

// Derived from MainTable, so Rgl, EffetR and Cons key their rubric rows on NumRgl.
QString RowKeyField(const EditionSetup& s)
{
    return MainTable(s) == QLatin1String("Reglement") ? QStringLiteral("NumRgl") : QStringLiteral("NumEch");
}

// Each preferences list is cleaned, and an empty one falls back to all eight modes. The window's
// own list is the supplier list for "F" and the customer list otherwise, including an empty
// TypeTiers. Rgl always offers the customer list.
QString PaymentModeChoices(const EditionSetup& s, const QString& customerModes, const QString& supplierModes)
{
    static const QString all = QStringLiteral("&Chèque;Carte &Bancaire;&Espèces;&Prélèvement;&Virement;&L.C.R.;L.C.&R. papier;&Traite");
    const QString customers = cleanList(customerModes).isEmpty() ? all : cleanList(customerModes);
    const QString suppliers = cleanList(supplierModes).isEmpty() ? all : cleanList(supplierModes);
    const QString own = s.typeTiers == QLatin1String("F") ? suppliers : customers;
    QString list;
    switch (s.kind) {
    case EditionKind::Mens:
    case EditionKind::Agee: list = all; break;
    case EditionKind::Rgl: list = customers; break;
    // Only bills are offered, namely the captions keyed R or T. With the default list this gives
    // "L.C.&R. papier;&Traite".
    case EditionKind::Effet: list = captionsWithKeys(own, QStringLiteral("RT")).join(QLatin1Char(';')); break;
    case EditionKind::EffetR:
        if (s.optionEdi == 2) {
            // Everything but the cash entry, which the list holds first.
            const qsizetype cash = own.indexOf(QLatin1String("&E"));
            const qsizetype end = cash >= 0 ? own.indexOf(QLatin1Char(';'), cash) : -1;
            list = cash >= 0 ? (end >= 0 ? own.mid(end + 1) : QString()) : own;
        } else {
            list = captionsWithKeys(own, QStringLiteral("LRT")).join(QLatin1Char(';'));
        }
        break;
    case EditionKind::Trt:
        // "&L.C.R." itself has key L and would not pass the R/T filter, so it is put first by
        // hand. With the default list this gives "&L.C.R.;L.C.&R. papier;&Traite".
        list = QStringLiteral("&L.C.R.;") + captionsWithKeys(customers, QStringLiteral("RT")).join(QLatin1Char(';'));
        break;
    default: list = own; break;
    }
    // "T&out" is always the last choice; an empty list leaves it as the only one.
    return list.isEmpty() ? QStringLiteral("T&out") : list + QStringLiteral(";T&out");
}

// These are the kinds whose coche0 and coche1 boxes SelectionCondition reads.
bool HasSettlementBoxes(const EditionSetup& s)
{
    return s.kind == EditionKind::Ech || s.kind == EditionKind::Mens || s.kind == EditionKind::Rgl;
}

// True for Mens, Trt, Cons and Agee.
bool SortHidden(const EditionSetup& s)
{
    return !(s.kind == EditionKind::Ech || s.kind == EditionKind::Rgl || s.kind == EditionKind::Effet
             || s.kind == EditionKind::EffetR);
}

int HelpTopic(const EditionSetup& s)
{
    // Anything but "F", an empty TypeTiers included, counts as customers here.
    const bool c = s.typeTiers != QLatin1String("F");
    switch (s.kind) {
    case EditionKind::Ech: return c ? 6219 : 6218;
    case EditionKind::Mens: return 6220;
    case EditionKind::Rgl: return c ? 6210 : 6213;
    case EditionKind::Effet: return c ? 6271 : 6275;
    case EditionKind::EffetR: return s.optionEdi == 2 ? (c ? 6257 : 6258) : (c ? 6271 : 6276);
    case EditionKind::Trt: return 6221;
    case EditionKind::Cons: return 6238;
    case EditionKind::Agee: return 6235;
    }
    return 0;
}

// Returns an empty string when neither date is given. Reversed dates are swapped first.
QString ReturnDateCondition(const QString& column, std::optional<vb::Date> from, std::optional<vb::Date> to,
                            bool monthDates, int returnDays)
{
    if (!from && !to)
        return {};
    if (from && to && *from > *to)
        std::swap(from, to);
    // Month-year dates widen to whole months. The end date takes day 0 of the next month, which
    // DateSerial turns into that month's last day. Example: 15 March becomes 31 March, and 12
    // January as a start becomes 1 January.
    if (monthDates) {
        if (from)
            from = vb::DateSerial(vb::Year(*from), vb::Month(*from), 1);
        if (to)
            to = vb::DateSerial(vb::Year(*to), vb::Month(*to) + 1, 0);
    }
    // Both ends move back by the return delay in day serials. Example: returnDays 10 turns 20
    // March into 10 March.
    if (from)
        from = vb::Date(from->serial() - returnDays);
    if (to)
        to = vb::Date(to->serial() - returnDays);
    QString cond;
    // A single date gives "<=" or ">=", equal dates give "=", otherwise "between". The result is
    // always wrapped in parentheses.
    if (!from)
        cond = column + QStringLiteral(" <= ") + JetQuote::date(*to);
    else if (!to)
        cond = column + QStringLiteral(" >= ") + JetQuote::date(*from);
    else if (*from == *to)
        cond = column + QStringLiteral(" = ") + JetQuote::date(*from);
    else
        cond = column + QStringLiteral(" between ") + JetQuote::date(*from) + QStringLiteral(" AND ") + JetQuote::date(*to);
    return QLatin1Char('(') + cond + QLatin1Char(')');
}

QString SelectionCondition(const EditionSetup& s, const SelectionInput& in)
{
    const QString table = MainTable(s);
    // The consultation and the aged balance build their own queries, so they get no condition
    // here.
    if (s.kind == EditionKind::Cons || s.kind == EditionKind::Agee)
        return {};
    QStringList parts; // each joined with " AND "
    if (s.kind != EditionKind::Mens)
        parts << QLatin1Char(' ') + table + QStringLiteral(".TypeTiers = ") + JetQuote::text(s.typeTiers);
    // For bills to follow up, the return-date condition on the kind's date field replaces the
    // window's period condition.
    if (s.kind == EditionKind::Effet && s.optionEdi == 2)
        parts << ReturnDateCondition(table + QLatin1Char('.') + DateField(s), in.from, in.to, in.monthDates, in.returnDays);
    else
        parts << in.period;
    if (s.kind != EditionKind::Mens) {
        parts << report::CriteriaToSql(in.tiers, table, QStringLiteral("Code"));
        if (s.kind == EditionKind::Ech)
            parts << report::CriteriaToSql(in.journal, table, QStringLiteral("Journal"));
        parts << report::CriteriaToSql(in.compte, table, QStringLiteral("Compte"), true, false, 9);
    }
    const bool bills = s.kind == EditionKind::Effet || s.kind == EditionKind::EffetR;
    // A chosen mode always filters. With "every mode" ("O"), bill kinds other than unpaid EffetR
    // are limited to modes "T" or "R".
    if (in.mode != QLatin1String("O"))
        parts << modeTerm(table, in.mode);
    else if (bills && !(s.kind == EditionKind::EffetR && s.optionEdi == 2))
        parts << QLatin1Char('(') + modeTerm(table, QStringLiteral("T")) + QStringLiteral(" OR ")
                + modeTerm(table, QStringLiteral("R")) + QLatin1Char(')');
    parts << in.filterWhere;
    if (s.kind == EditionKind::Ech || s.kind == EditionKind::Mens) {
        // The box filter is added only when exactly one of the two boxes is ticked. Both ticked or
        // neither ticked select everything.
        if (in.coche0 != in.coche1)
            parts << unsettled + (in.coche0 ? QStringLiteral(" = 0") : QStringLiteral(" <> 0"));
    } else if (s.kind == EditionKind::Rgl) {
        if (in.coche0 != in.coche1)
            parts << (in.coche0 ? QStringLiteral("Reglement.NumRemise <> 0") : QStringLiteral("Reglement.NumRemise = 0"));
    } else if (s.kind == EditionKind::Effet) {
        parts << unsettled + QStringLiteral(" <> 0");
        parts << (s.optionEdi == 0 ? QStringLiteral("(Echeance.DateTraite Is Null)")
                                   : QStringLiteral("(Echeance.DateTraite Is Not Null)"));
    } else if (s.kind == EditionKind::EffetR) {
        // The remittance or unpaid test is indexed by the clamped optionEdi, as in optionCode.
        static const char* extra[] = { "Reglement.NumRemise = 0", "Reglement.NumRemise > 0", "Reglement.FlImpaye <> 0" };
        parts << QString::fromLatin1(extra[qBound(0, s.optionEdi, 2)]);
    }
    // Parts are trimmed and empty ones dropped, so an empty period or filter adds no stray " AND
    // ". Example for Rgl with only the type and one box left: " Reglement.TypeTiers = <quoted C>
    // AND Reglement.NumRemise = 0 ".
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    // An empty result lets the caller tell "no condition" apart from a condition.
    if (kept.isEmpty())
        return {};
    QString result = QLatin1Char(' ') + kept.join(QStringLiteral(" AND "));
    // Only Mens and Rgl get a trailing space as well as the leading one.
    if (s.kind == EditionKind::Mens || s.kind == EditionKind::Rgl)
        result += QLatin1Char(' ');
    return result;
}

} // namespace fo::editions
