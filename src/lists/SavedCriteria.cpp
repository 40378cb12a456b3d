// Named criteria of a criteria window.
#include "lists/SavedCriteria.h"

#include "core/data/DataAccess.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"

namespace fo::lists {

namespace {

// Doubles each backslash before turning "|" into "\p", so "a|b\c" becomes "a\pb\\c". The order
// matters: escaping "|" first would leave a backslash that the second step would then double.
QString escaped(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('|'), QStringLiteral("\\p"));
    return text;
}

// Reverses escaped. A backslash followed by "p" gives "|", and a backslash followed by any other
// character gives that character, so "\\" yields one backslash. A lone backslash at the very end
// of the text is kept unchanged.
QString unescaped(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            out += text[i + 1] == QLatin1Char('p') ? QLatin1Char('|') : text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Cuts text into "|"-terminated entries and keeps only those that begin with prefix. The number
// between prefix and "=" is the key for the unescaped value. Entries with no "=" or with a number
// that does not parse are dropped. A later entry with the same number overwrites an earlier one.
void decodeEntries(const QString& text, const QString& prefix, std::map<int, QString>& into)
{
    int start = 0;
    while (start < text.size()) {
        // The end of an entry is the first "|" not escaped.
        int end = start;
        // Steps two characters past a backslash, so an escaped "\p" or "\\" never ends the entry.
        // The last entry needs no trailing "|", because the scan also stops at the end of the
        // text.
        while (end < text.size() && text[end] != QLatin1Char('|'))
            end += text[end] == QLatin1Char('\\') ? 2 : 1;
        const QString entry = text.mid(start, end - start);
        // Moves past the "|". When the last entry has no "|", start lands beyond the text and ends
        // the outer loop.
        start = end + 1;
        if (!entry.startsWith(prefix))
            continue;
        const int eq = entry.indexOf(QLatin1Char('='));
        bool ok = false;
        // With an empty prefix, "12=abc" gives 12. With "Tag ", "Tag 3=[T].[F]" gives 3. When "="
        // is missing, the eq > 0 test below rejects the entry even if the number parsed.
        const int n = entry.mid(prefix.size(), eq - prefix.size()).toInt(&ok);
        if (eq > 0 && ok)
            into[n] = unescaped(entry.mid(eq + 1));
    }
}

} // namespace

// std::map iterates in key order, so entries come out in ascending box number, each ending with
// "|". For example, {1: "a|b"} gives "1=a\pb|". An empty snapshot gives empty text.
QString EncodeCriteriaTexts(const CriteriaSnapshot& snapshot)
{
    QString out;
    for (const auto& [n, text] : snapshot.texts)
        out += QString::number(n) + QLatin1Char('=') + escaped(text) + QLatin1Char('|');
    return out;
}

// Same layout as the texts, with "Tag " before each number; {2: "[T].[F]"} gives "Tag 2=[T].[F]|".
// That prefix is what DecodeCriteria requires when reading the tags back.
QString EncodeCriteriaTags(const CriteriaSnapshot& snapshot)
{
    QString out;
    for (const auto& [n, tag] : snapshot.tags)
        out += QStringLiteral("Tag ") + QString::number(n) + QLatin1Char('=') + escaped(tag) + QLatin1Char('|');
    return out;
}

// The two columns are decoded independently, so an empty column only leaves its own map empty.
CriteriaSnapshot DecodeCriteria(const QString& texts, const QString& tags)
{
    CriteriaSnapshot s;
    decodeEntries(texts, QString(), s.texts);
    decodeEntries(tags, QStringLiteral("Tag "), s.tags);
    return s;
}

SavedCriteriaStore::SavedCriteriaStore(dao::Database& database)
    : m_db(database)
{
}

// Creates SysEditions on first use, keyed on Type then Nom, with a second index on Type and
// Defaut. The text and memo fields accept zero-length values, so an empty name or empty criteria
// can be stored. When the table already exists nothing is checked or altered.
void SavedCriteriaStore::ensureTable()
{
    if (m_db.tableExists(QStringLiteral("SysEditions")))
        return;
    dao::TableDef t;
    t.Name = QStringLiteral("SysEditions");
    dao::Field nom(QStringLiteral("Nom"), dao::dbText, 100);
    dao::Field type(QStringLiteral("Type"), dao::dbText, 50);
    dao::Field masque(QStringLiteral("Masque"), dao::dbMemo);
    dao::Field filtre(QStringLiteral("Filtre"), dao::dbMemo);
    dao::Field tag(QStringLiteral("Tag"), dao::dbMemo);
    for (dao::Field* f : { &nom, &type, &masque, &filtre, &tag })
        f->AllowZeroLength = true;
    dao::Field defaut(QStringLiteral("Defaut"), dao::dbBoolean);
    t.Fields = { nom, type, masque, filtre, tag, defaut };
    dao::Index primary;
    primary.Name = QStringLiteral("TypeNom");
    primary.Fields = dao::Index::parseFields(QStringLiteral("Type;Nom"));
    primary.Primary = primary.Unique = true;
    dao::Index byDefault;
    byDefault.Name = QStringLiteral("TypeDefaut");
    byDefault.Fields = dao::Index::parseFields(QStringLiteral("Type;Defaut"));
    t.Indexes = { primary, byDefault };
    m_db.appendTableDef(t);
}

bool SavedCriteriaStore::save(const QString& type, const QString& name, const CriteriaSnapshot& snapshot, bool isDefault)
{
    ensureTable();
    auto rs = m_db.OpenRecordset(QStringLiteral("SysEditions"), dao::dbOpenTable);
    rs->setIndex(QStringLiteral("TypeNom"));
    // The key is cut to the 50 and 100 characters of the field sizes, the same cut used when
    // adding, so a long name still finds the row it was saved under.
    rs->Seek(QStringLiteral("="), type.left(50), name.left(100));
    // With no row for this type and name a new keyed row is added; otherwise the existing row's
    // criteria are overwritten.
    if (rs->NoMatch()) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Type"), vb::Variant(type.left(50)));
        rs->setValue(QStringLiteral("Nom"), vb::Variant(name.left(100)));
    } else {
        rs->Edit();
    }
    rs->setValue(QStringLiteral("Filtre"), vb::Variant(EncodeCriteriaTexts(snapshot)));
    rs->setValue(QStringLiteral("Tag"), vb::Variant(EncodeCriteriaTags(snapshot)));
    // Only this row's flag is written, so other rows of the same type keep theirs.
    rs->setValue(QStringLiteral("Defaut"), vb::Variant(isDefault));
    return core::UpdateRecord(*rs) == core::WriteOk;
}

std::optional<CriteriaSnapshot> SavedCriteriaStore::load(const QString& type, const QString& name)
{
    // Reading never creates the table; without it there are no saved criteria.
    if (!m_db.tableExists(QStringLiteral("SysEditions")))
        return std::nullopt;
    auto rs = m_db.OpenRecordset(QStringLiteral("SysEditions"), dao::dbOpenTable);
    rs->setIndex(QStringLiteral("TypeNom"));
    rs->Seek(QStringLiteral("="), type.left(50), name.left(100));
    if (rs->NoMatch())
        return std::nullopt;
    // A Null memo reads as empty text, which decodes to an empty map.
    const auto text = [&rs](const char* f) {
        const vb::Variant v = rs->value(QString::fromLatin1(f));
        return v.isNull() ? QString() : v.toString();
    };
    return DecodeCriteria(text("Filtre"), text("Tag"));
}

QStringList SavedCriteriaStore::names(const QString& type)
{
    QStringList out;
    if (!m_db.tableExists(QStringLiteral("SysEditions")))
        return out;
    // The type goes through JetQuote so its quote characters stay inside the literal; names come
    // back sorted.
    auto rs = m_db.OpenRecordset(QStringLiteral("SELECT Nom FROM SysEditions WHERE Type = ") + jet::JetQuote::text(type)
            + QStringLiteral(" ORDER BY Nom"),
        dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext())
        out << rs->value(QStringLiteral("Nom")).toString();
    return out;
}

QString SavedCriteriaStore::defaultName(const QString& type)
{
    if (!m_db.tableExists(QStringLiteral("SysEditions")))
        return {};
    // Only the first matching row is read, so when several rows of the type are flagged the
    // query's row order decides the result.
    auto rs = m_db.OpenRecordset(QStringLiteral("SELECT Nom FROM SysEditions WHERE Type = ") + jet::JetQuote::text(type)
            + QStringLiteral(" AND Defaut <> 0"),
        dao::dbOpenSnapshot);
    return rs->isEOF() ? QString() : rs->value(QStringLiteral("Nom")).toString();
}

} // namespace fo::lists
