// Compares a database with a reference structure and lists the differences in French.
#include "StructureCheck.h"

#include "Database.h"

namespace fo::dao {

namespace {

// Null is written as the word Null so that a missing value reads differently from an empty text in
// the messages.
QString describe(const vb::Variant& v) { return v.isNull() ? QStringLiteral("Null") : v.toString(); }

// Only the expected properties are looked for, so a property the database has beyond them is never
// reported. One counts as different when its type differs or when sameAs refuses the two values.
void compareProperties(const std::vector<Property>& expected, const std::vector<Property>& actual, const QString& where,
                       QStringList& out)
{
    for (const Property& p : expected) {
        const Property* a = findProperty(actual, p.Name);
        if (!a)
            out << QStringLiteral("%1 : propriété %2 absente").arg(where, p.Name);
        else if (a->Type != p.Type || !a->Value.sameAs(p.Value))
            out << QStringLiteral("%1 : propriété %2 vaut %3 au lieu de %4").arg(where, p.Name, describe(a->Value), describe(p.Value));
    }
}

// Field names are uppercased, so case alone never makes two indexes differ, but order does: fields
// a, then b descending give "A, B desc", which differs from "B desc, A".
QString indexText(const Index& x)
{
    QStringList parts;
    for (const IndexField& f : x.Fields)
        parts << f.Name.toUpper() + (f.Descending ? QStringLiteral(" desc") : QString());
    return parts.join(QStringLiteral(", "));
}

} // namespace

QStringList StructureCheck::differences(Database& db, const Structure& s)
{
    QStringList out;
    compareProperties(s.properties, db.properties(PropertyOwner::database()), QStringLiteral("Base"), out);
    db.refresh();
    for (const TableDef& t : s.tables) {
        if (!db.tableExists(t.Name)) {
            out << QStringLiteral("Table %1 absente").arg(t.Name);
            continue;
        }
        const TableDef a = db.tableDef(t.Name);
        const QString tw = QStringLiteral("Table %1").arg(t.Name);
        compareProperties(t.Properties, a.Properties, tw, out);
        for (const Field& f : t.Fields) {
            const Field* af = a.field(f.Name);
            const QString fw = QStringLiteral("Champ %1.%2").arg(t.Name, f.Name);
            if (!af) {
                out << fw + QStringLiteral(" absent");
                continue;
            }
            // The size is compared only when both types agree and are text, so a field of the
            // wrong type gets one message about its type, not a second about its size.
            if (af->Type != f.Type)
                out << QStringLiteral("%1 : type %2 au lieu de %3").arg(fw, typeName(af->Type), typeName(f.Type));
            else if (f.Type == dbText && af->effectiveSize() != f.effectiveSize())
                out << QStringLiteral("%1 : taille %2 au lieu de %3").arg(fw).arg(af->effectiveSize()).arg(f.effectiveSize());
            // Counter, required and default checks run even after a type difference, so one field
            // can give several lines.
            if (af->isCounter() != f.isCounter())
                out << fw + (f.isCounter() ? QStringLiteral(" : devrait être un compteur") : QStringLiteral(" : ne devrait pas être un compteur"));
            if (af->Required != f.Required)
                out << fw + (f.Required ? QStringLiteral(" : devrait être requis") : QStringLiteral(" : ne devrait pas être requis"));
            if ((f.Type == dbText || f.Type == dbMemo) && af->AllowZeroLength != f.AllowZeroLength)
                out << fw + QStringLiteral(" : chaîne vide autorisée différente");
            // Default values are compared as exact text, case included.
            if (af->DefaultValue != f.DefaultValue)
                out << QStringLiteral("%1 : valeur par défaut %2 au lieu de %3").arg(fw, af->DefaultValue, f.DefaultValue);
            compareProperties(f.Properties, af->Properties, fw, out);
        }
        for (const Index& x : t.Indexes) {
            const Index* ax = a.index(x.Name);
            const QString xw = QStringLiteral("Index %1.%2").arg(t.Name, x.Name);
            if (!ax) {
                out << xw + QStringLiteral(" absent");
                continue;
            }
            if (indexText(*ax) != indexText(x))
                out << QStringLiteral("%1 : champs %2 au lieu de %3").arg(xw, indexText(*ax), indexText(x));
            // Primary counts as unique on both sides, so a primary index matches whether or not it
            // is also marked unique; a change of primary alone is still reported.
            if (ax->Primary != x.Primary || (ax->Unique || ax->Primary) != (x.Unique || x.Primary))
                out << xw + QStringLiteral(" : clé primaire ou unicité différente");
            compareProperties(x.Properties, ax->Properties, xw, out);
        }
    }
    const std::vector<Relation> relations = db.relations();
    for (const Relation& r : s.relations) {
        const Relation* a = nullptr;
        // The loop does not stop at the first match, so if two relations share a name up to case,
        // the last one is compared.
        for (const Relation& e : relations)
            if (e.Name.compare(r.Name, Qt::CaseInsensitive) == 0)
                a = &e;
        if (!a) {
            out << QStringLiteral("Relation %1 absente").arg(r.Name);
            continue;
        }
        // The field counts are checked first, which keeps the loop below within both lists; pairs
        // are then compared in order, names case-insensitively, while attributes must match
        // exactly.
        bool same = a->Table.compare(r.Table, Qt::CaseInsensitive) == 0 && a->ForeignTable.compare(r.ForeignTable, Qt::CaseInsensitive) == 0
            && a->Fields.size() == r.Fields.size() && a->Attributes == r.Attributes;
        for (size_t i = 0; same && i < r.Fields.size(); ++i)
            same = a->Fields[i].Name.compare(r.Fields[i].Name, Qt::CaseInsensitive) == 0
                && a->Fields[i].ForeignName.compare(r.Fields[i].ForeignName, Qt::CaseInsensitive) == 0;
        if (!same)
            out << QStringLiteral("Relation %1 différente").arg(r.Name);
    }
    return out;
}

} // namespace fo::dao
