// Parameter sets in `Param`.
#include "report/layouts/EditionParam.h"

#include "core/data/DataAccess.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/RuntimeError.h"

namespace fo::report {

namespace {
// Stores report parameter sets as rows of the Param table, found through its TypNum index by
// upper-cased type and 16-bit number, with the layout bytes in the Data field read and written in
// LayoutData::ChunkSize pieces. A row's stamp joins its name, version and data. SaveEditionParam
// compares the stamp taken when the set was read with the row as it now stands, and refuses to
// overwrite a set that another station changed or deleted in between. The numbers of a type come
// from a seek to the lowest possible number, followed by a walk that lasts while TypParam still
// matches.
const QString TableName = QStringLiteral("Param");
const QString IndexName = QStringLiteral("TypNum");
}

std::unique_ptr<dao::Recordset> EditionParamStore::table()
{
    auto rs = m_db.OpenRecordset(TableName, dao::dbOpenTable);
    rs->setIndex(IndexName);
    return rs;
}

QByteArray EditionParamStore::dataOf(const dao::Recordset& row, int* version)
{
    // A null Version reads as 0.
    if (version)
        *version = row.value(QStringLiteral("Version")).isNull() ? 0 : row.value(QStringLiteral("Version")).toInt();
    const qint64 size = row.FieldSize(QStringLiteral("Data"));
    QByteArray data;
    // The blob is read in ChunkSize pieces with a shorter last piece, so a size of two and a half
    // chunks takes three reads.
    for (qint64 at = 0; at < size; at += LayoutData::ChunkSize)
        data += row.GetChunk(QStringLiteral("Data"), at, qMin<qint64>(LayoutData::ChunkSize, size - at));
    return data;
}

namespace {

QByteArray stampFrom(const QString& name, int version, const QByteArray& data)
{
    // NUL bytes separate the parts, so name "A" with version 2 gives a different stamp from name
    // "A2".
    return name.toUtf8() + '\0' + QByteArray::number(version) + '\0' + data;
}

QByteArray stampOf(const dao::Recordset& row)
{
    int version = 0;
    const QByteArray data = EditionParamStore::dataOf(row, &version);
    const vb::Variant name = row.value(QStringLiteral("NomParam"));
    return stampFrom(name.isNull() ? QString() : name.toString(), version, data);
}

} // namespace

std::optional<QByteArray> EditionParamStore::stamp(const QString& type, int number)
{
    auto rs = table();
    // The key is the upper-cased type with the number as a 16-bit value, the form the TypNum index
    // is sought with.
    rs->Seek(QStringLiteral("="), { vb::Variant(type.toUpper()), vb::Variant(qint16(number)) });
    if (rs->NoMatch())
        return std::nullopt;
    return stampOf(*rs);
}

QString EditionParamStore::read(const QString& type, int number, EditionLayout& layout, QString* name,
                                QByteArray* stamp)
{
    auto rs = table();
    rs->Seek(QStringLiteral("="), { vb::Variant(type.toUpper()), vb::Variant(qint16(number)) });
    if (rs->NoMatch())
        return QStringLiteral("!#Paramétrage inexistant");
    if (name)
        *name = rs->value(QStringLiteral("NomParam")).isNull() ? QString() : rs->value(QStringLiteral("NomParam")).toString();
    int version = 0;
    const QByteArray data = dataOf(*rs, &version);
    // The stamp comes from the same row, so a later save can detect changes made after this read.
    if (stamp)
        *stamp = stampOf(*rs);
    const QString error = LayoutData::read(data, version, layout);
    return error.isEmpty() ? QString() : QStringLiteral("!#") + error;
}

QList<int> EditionParamStore::NumbersOfType(const QString& type)
{
    QList<int> numbers;
    auto rs = table();
    // Seeking ">=" with -32768, the lowest qint16, lands on the type's first number; the loop
    // stops at the first row of another type, so numbers come in index order.
    rs->Seek(QStringLiteral(">="), { vb::Variant(type.toUpper()), vb::Variant(qint16(-32768)) });
    while (!rs->NoMatch() && !rs->isEOF()
           && rs->value(QStringLiteral("TypParam")).toString().compare(type, Qt::CaseInsensitive) == 0) {
        numbers << rs->value(QStringLiteral("NumParam")).toInt();
        rs->MoveNext();
    }
    return numbers;
}

bool EditionParamStore::EditionParamExists(const QString& type, int number)
{
    auto rs = table();
    rs->Seek(QStringLiteral("="), { vb::Variant(type.toUpper()), vb::Variant(qint16(number)) });
    return !rs->NoMatch();
}

int EditionParamStore::FirstParamOfType(const QString& type)
{
    const QList<int> numbers = NumbersOfType(type);
    // 0 means the type has no set; a saved number is never 0, because saving refuses numbers below
    // 1.
    return numbers.isEmpty() ? 0 : numbers.first();
}

int EditionParamStore::CountOfType(const QString& type)
{
    return int(NumbersOfType(type).size());
}

QList<int> EditionParamStore::ElementsOutsidePage(const EditionLayout& layout)
{
    QList<int> outside;
    const int right = layout.pageWidth;
    // The page's bottom is the bottom of the last block; with no blocks, every element counts as
    // outside.
    const int bottom = layout.blocks.empty() ? 0 : layout.blocks.back().bottom;
    for (size_t i = 0; i < layout.elements.size(); ++i) {
        const LayoutElement& e = layout.elements[i];
        // An element is inside if it overlaps the page at all: left 500 and right 900 on a page
        // 800 wide is inside. Only elements wholly beyond an edge are listed.
        const bool meets = e.left < right && e.right > 0 && e.top < bottom && e.bottom > 0;
        if (!meets)
            outside << int(i);
    }
    return outside;
}

SavedEditionParam EditionParamStore::SaveEditionParam(const QString& type, int number, const QString& name,
                                                      const EditionLayout& layout, bool modifiable,
                                                      const std::optional<QByteArray>& readStamp)
{
    SavedEditionParam result;
    const QString key = type.toUpper();
    // A negative number asks for the first free number from 1 to -number: -99 with 1, 2 and 4 used
    // gives 3; when all are used, nothing is written.
    if (number < 0) {
        const QList<int> used = NumbersOfType(key);
        const int limit = -number;
        number = 0;
        for (int n = 1; n <= limit; ++n)
            if (!used.contains(n)) {
                number = n;
                break;
            }
        if (number == 0) {
            result.error = QStringLiteral("!#Tous les numéros de paramétrage de 1 à %1 sont utilisés.@"
                                          "Le paramétrage n'a pas été enregistré.")
                               .arg(limit);
            return result;
        }
    }
    // A number above 32767 would not fit the 16-bit NumParam.
    if (number <= 0 || number > 32767) {
        result.error = QStringLiteral("!#Numéro de paramétrage incorrect.");
        return result;
    }
    // Elements outside the page are reported to the caller but do not stop the save.
    result.outsidePage = ElementsOutsidePage(layout);
    QString refusal;
    const QByteArray data = LayoutData::write(layout, &refusal);
    // The layout is encoded before the table is touched, so a refused text leaves the stored row
    // as it was.
    if (!refusal.isEmpty()) {
        result.error = QStringLiteral("!#Le paramétrage n'a pas été enregistré.@") + refusal;
        return result;
    }
    auto rs = table();
    rs->Seek(QStringLiteral("="), { vb::Variant(key), vb::Variant(qint16(number)) });
    // A set that was read (readStamp given) but whose row is now gone is refused rather than
    // created again.
    if (rs->NoMatch() && readStamp) {
        result.error = QStringLiteral("!#Ce paramétrage a été supprimé par un autre poste.@"
                                      "Le paramétrage n'a pas été enregistré.");
        return result;
    }
    if (rs->NoMatch()) {
        rs->AddNew();
        rs->setValue(QStringLiteral("TypParam"), vb::Variant(key));
        rs->setValue(QStringLiteral("NumParam"), vb::Variant(qint16(number)));
        rs->setValue(QStringLiteral("Modifiable"), vb::Variant(modifiable));
        // Modifiable is set only on a new row; an existing row keeps its own flag, and that flag
        // is returned.
        result.modifiable = modifiable;
    } else {
        rs->Edit();
        // Checked under the row's lock: a set another station saved since it was read stays.
        if (readStamp && stampOf(*rs) != *readStamp) {
            rs->CancelUpdate();
            result.error = QStringLiteral("!#Ce paramétrage a été modifié par un autre poste depuis son ouverture.@"
                                          "Le paramétrage n'a pas été enregistré.");
            return result;
        }
        result.modifiable = rs->value(QStringLiteral("Modifiable")).toBool();
    }
    // A blank name is stored as <Sans Nom>; any other name is cut to 50 characters without
    // trimming.
    const QString stored = name.trimmed().isEmpty() ? QStringLiteral("<Sans Nom>") : name.left(50);
    rs->setValue(QStringLiteral("NomParam"), vb::Variant(stored));
    rs->setValue(QStringLiteral("Version"), vb::Variant(qint16(LayoutData::CurrentVersion)));
    // Data is emptied first, so the appended chunks replace the old blob instead of extending it.
    rs->setBytes(QStringLiteral("Data"), QByteArray());
    for (qsizetype at = 0; at < data.size(); at += LayoutData::ChunkSize)
        rs->AppendChunk(QStringLiteral("Data"), data.mid(at, LayoutData::ChunkSize));
    // Only WriteOk counts as success; on any other result, number and stamp are not filled in.
    if (core::UpdateRecord(*rs) != core::WriteOk) {
        result.error = QStringLiteral("!#Le paramétrage n'a pas pu être enregistré.");
        return result;
    }
    result.number = number;
    // Built from the values just written, so it can serve as readStamp for the next save of the
    // same set.
    result.stamp = stampFrom(stored, LayoutData::CurrentVersion, data);
    return result;
}

} // namespace fo::report
