// Lookups and textual forms of table definitions.
#include "TableDef.h"

namespace fo::dao {

namespace {
// Indexed by type code, with slot 0 unused, so codes 1 to 12 find their names directly in the
// order of the DataType values.
const char* const kTypeNames[] = {"",       "Boolean", "Byte",   "Integer", "Long",       "Currency", "Single",
                                  "Double", "Date",    "Binary", "Text",    "LongBinary", "Memo"};
}

QString typeName(int type)
{
    // Any code outside 1..12, including 0, gives an empty string and never reads outside the
    // table.
    return type >= 1 && type <= 12 ? QString::fromLatin1(kTypeNames[type]) : QString();
}

int typeFromName(const QString& name)
{
    // The search starts at 1, so the unused slot 0 is never returned. Matching ignores case, so
    // "long" and "LONG" both give 4, and an unknown name gives 0.
    for (int t = 1; t <= 12; ++t)
        if (name.compare(QLatin1String(kTypeNames[t]), Qt::CaseInsensitive) == 0)
            return t;
    return 0;
}

const Property* findProperty(const std::vector<Property>& properties, const QString& name)
{
    // When two properties differ only in case, the first one in vector order wins.
    for (const Property& p : properties)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

int Field::effectiveSize() const
{
    switch (Type) {
    case dbBoolean:
    case dbByte: return 1;
    case dbInteger: return 2;
    case dbLong:
    case dbSingle: return 4;
    case dbCurrency:
    case dbDouble:
    case dbDate: return 8;
    // A Text or Binary field with no declared size reports a default: Text with Size 0 gives 50
    // and Binary gives 255. LongBinary, Memo and unknown codes fall through to 0.
    case dbText: return Size > 0 ? Size : 50;
    case dbBinary: return Size > 0 ? Size : 255;
    default: return 0;
    }
}

std::vector<IndexField> Index::parseFields(const QString& text)
{
    std::vector<IndexField> out;
    // Empty segments are skipped, so "A;;B" gives two fields. A leading '-' marks a field
    // descending and a leading '+' is stripped. A segment holding only a sign is dropped. For
    // example, " -B ; +A" gives B descending, then A ascending.
    for (QString part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        IndexField f;
        if (part.startsWith(QLatin1Char('-'))) {
            f.Descending = true;
            part.remove(0, 1);
        } else if (part.startsWith(QLatin1Char('+'))) {
            part.remove(0, 1);
        }
        f.Name = part.trimmed();
        if (!f.Name.isEmpty())
            out.push_back(f);
    }
    return out;
}

QString Index::fieldsText() const
{
    QStringList parts;
    for (const IndexField& f : Fields)
        parts << (f.Descending ? QStringLiteral("-") : QStringLiteral("+")) + f.Name;
    return parts.join(QLatin1Char(';'));
}

const Field* TableDef::field(const QString& name) const
{
    int i = fieldIndex(name);
    // The position comes from fieldIndex, so this lookup also tries an exact match first and a
    // case-insensitive one second. The pointer points into Fields and becomes invalid once that
    // vector reallocates.
    return i < 0 ? nullptr : &Fields[size_t(i)];
}

Field* TableDef::field(const QString& name)
{
    int i = fieldIndex(name);
    return i < 0 ? nullptr : &Fields[size_t(i)];
}

int TableDef::fieldIndex(const QString& name) const
{
    // Names are unique whatever their case: one written as defined is found by the plain comparison.
    for (size_t i = 0; i < Fields.size(); ++i)
        if (Fields[i].Name == name)
            return int(i);
    // This second pass runs only when no exact match exists, so "amount" finds "Amount".
    for (size_t i = 0; i < Fields.size(); ++i)
        if (Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const Index* TableDef::index(const QString& name) const
{
    for (const Index& x : Indexes)
        if (x.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &x;
    return nullptr;
}

} // namespace fo::dao
