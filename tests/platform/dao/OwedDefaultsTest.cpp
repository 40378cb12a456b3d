// An addition inside a transaction takes its defaults late: what it reads before its Update and
// what another station then reads from the file are what an addition outside one gives, table by
// table of the company's structure.
#include "DaoFixture.h"

#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"

#include <QDir>
#include <map>

namespace daotest {

namespace owed {

const QString structureDir = QStringLiteral(FO_SOURCE_DIR "/data/structure");

Structure companyStructure()
{
    const QDir dir(structureDir);
    QStringList files{dir.filePath(QStringLiteral("Vestrel.struct"))};
    for (const QString& f : QDir(dir.filePath(QStringLiteral("fragments"))).entryList({QStringLiteral("Vestrel-*.struct")}, QDir::Files, QDir::Name))
        files << dir.filePath(QStringLiteral("fragments/") + f);
    QString error;
    auto s = StructureReader::readFiles(files, &error);
    if (!s)
        throw std::runtime_error(error.toStdString());
    return *s;
}

// A value every field of its kind takes; Null for the binary ones, left to their defaults.
Variant sample(const Field& f, int row)
{
    switch (f.Type) {
    case dbBoolean: return Variant(row % 2 == 0);
    case dbByte: return Variant(uint8_t(row + 1));
    case dbInteger: return Variant(int16_t(row + 1));
    case dbLong: return Variant(int32_t(row + 1));
    case dbCurrency: return Variant(*Currency::parse(QString::number(row) + QStringLiteral(".25")));
    case dbSingle:
    case dbDouble: return Variant(double(row) + 0.5);
    case dbDate: return Variant(fo::vb::Date(43831.0 + row));
    case dbText: return Variant(QStringLiteral("t%1").arg(row).left(f.Size > 0 ? f.Size : 255));
    case dbMemo: return Variant(QStringLiteral("m%1").arg(row));
    default: return Variant();
    }
}

struct Outcome {
    QStringList read; // what the buffer gave before each Update, and the refusals
    std::map<QString, QStringList> stored; // each table's rows as the file holds them
};

QString shown(const Variant& v) { return v.isNull() ? QStringLiteral("Null") : v.toString(); }

// Adds, to every table, rows setting no field, one, every other, all but one, all: each twice
// running, so that inside a transaction the second takes the usual addition's way.
Outcome addEverywhere(Workspace& ws, const QString& file, const Structure& structure, bool inTransaction)
{
    Outcome out;
    auto db = StructureBuilder::create(ws, file, structure);
    for (const TableDef& t : structure.tables) {
        auto rs = db->OpenRecordset(t.Name, dbOpenTable);
        const auto& fields = rs->Fields();
        std::vector<int> settable;
        for (int i = 0; i < int(fields.size()); ++i)
            if (!fields[size_t(i)].isCounter() && fields[size_t(i)].Type != dbBinary && fields[size_t(i)].Type != dbLongBinary)
                settable.push_back(i);
        const int n = int(settable.size());
        auto chosen = [&](int pattern, int k) {
            switch (pattern) {
            case 0: return false;
            case 1: return k == 0;
            case 2: return k % 2 == 1;
            case 3: return k != n - 1;
            default: return true;
            }
        };
        if (inTransaction)
            ws.BeginTrans();
        int row = 0;
        for (int pattern = 0; pattern < 5; ++pattern)
            for (int twice = 0; twice < 2; ++twice, ++row) {
                rs->AddNew();
                for (int k = 0; k < n; ++k)
                    if (chosen(pattern, k))
                        rs->setValue(settable[size_t(k)], sample(fields[size_t(settable[size_t(k)])], row));
                // The fields read by index on one row, by name on the next.
                QStringList values;
                for (size_t i = 0; i < fields.size(); ++i)
                    if (!fields[i].isCounter())
                        values << shown(row % 2 ? rs->value(fields[i].Name) : rs->value(int(i)));
                out.read << t.Name + QLatin1Char(' ') + values.join(QLatin1Char(' '));
                if (const int refused = errorOf([&] { rs->Update(); })) {
                    out.read << QStringLiteral("%1 %2 refusé %3").arg(t.Name).arg(row).arg(refused);
                    rs->CancelUpdate();
                }
            }
        if (inTransaction)
            ws.CommitTrans();
    }
    db->Close();
    for (const TableDef& t : structure.tables) {
        QStringList columns;
        for (const Field& f : t.Fields)
            if (!f.isCounter())
                columns << QStringLiteral("quote(\"%1\")").arg(f.Name);
        if (columns.isEmpty())
            continue;
        out.stored[t.Name] = storedRows(file, QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid")
                                                  .arg(columns.join(QStringLiteral(" || ' ' || ")), t.Name)
                                                  .toUtf8()
                                                  .constData());
    }
    return out;
}

} // namespace owed

using owed::shown;

TEST(OwedDefaultsTest, EveryTableOfTheCompanyStoresAndReadsTheSameRowsInsideATransactionAsOutside)
{
    QTemporaryDir dir;
    const Structure structure = owed::companyStructure();
    ASSERT_GT(structure.tables.size(), 10u);
    Workspace ws;
    const owed::Outcome outside = owed::addEverywhere(ws, dir.filePath(QStringLiteral("Dehors.mdb")), structure, false);
    const owed::Outcome inside = owed::addEverywhere(ws, dir.filePath(QStringLiteral("Dedans.mdb")), structure, true);
    EXPECT_EQ(inside.read.join(QLatin1Char('\n')).toStdString(), outside.read.join(QLatin1Char('\n')).toStdString());
    ASSERT_EQ(inside.stored.size(), outside.stored.size());
    int rows = 0;
    for (const auto& [table, stored] : outside.stored) {
        EXPECT_EQ(inside.stored.at(table).join(QLatin1Char('\n')).toStdString(), stored.join(QLatin1Char('\n')).toStdString())
            << table.toStdString();
        rows += int(stored.size());
    }
    EXPECT_GT(rows, 100);
}

// The turns an addition takes between AddNew and its row kept: an Update refused by a required
// field or by a unique key then given again, an AddNew over an unfinished one, an Edit over one,
// a memo read and extended before any setter, the row kept read back. Inside a transaction the
// additions after the first owe their defaults until one of these reads or writes the buffer.
TEST_F(DaoTest, EveryTurnOfAnAdditionReadsAndStoresTheDefaultsInsideATransactionAsOutside)
{
    std::map<bool, QStringList> seen;
    for (const bool inTransaction : { false, true }) {
        TableDef t;
        t.Name = inTransaction ? QStringLiteral("TourDedans") : QStringLiteral("Tour");
        Field counter(QStringLiteral("Num"), dbLong);
        counter.Attributes = dbAutoIncrField;
        Field code(QStringLiteral("Code"), dbText, 8);
        Field sort(QStringLiteral("Sorte"), dbText, 4);
        sort.DefaultValue = QStringLiteral("\"C\"");
        sort.Required = true;
        Field rate(QStringLiteral("Taux"), dbCurrency);
        rate.DefaultValue = QStringLiteral("1.5");
        Field note(QStringLiteral("Note"), dbMemo);
        note.DefaultValue = QStringLiteral("\"vide\"");
        t.Fields = { counter, code, sort, rate, note, Field(QStringLiteral("Vu"), dbBoolean) };
        Index key;
        key.Name = QStringLiteral("Code");
        key.Fields = Index::parseFields(QStringLiteral("Code"));
        key.Unique = true;
        t.Indexes.push_back(key);
        db->appendTableDef(t);
        auto rs = db->OpenRecordset(t.Name, dbOpenTable);
        QStringList& out = seen[inTransaction];
        auto read = [&](const char* when) {
            QStringList row{QString::fromUtf8(when)};
            for (int i = 1; i < int(rs->Fields().size()); ++i)
                row << shown(rs->value(i));
            out << row.join(QLatin1Char(' '));
        };
        auto add = [&](const char* code) {
            rs->AddNew();
            rs->setValue(1, Variant(code));
            rs->Update();
        };
        if (inTransaction)
            ws->BeginTrans();
        add("A");
        add("B");
        // A required field given Null: refused, the defaults of the others kept for the retry.
        rs->AddNew();
        rs->setValue(1, Variant("C"));
        rs->setValue(2, Variant::null());
        out << QString::number(errorOf([&] { rs->Update(); }));
        read("refusé");
        rs->setValue(2, Variant("F"));
        rs->Update();
        // A key already there: refused by the file, then given again under another.
        rs->AddNew();
        rs->setValue(1, Variant("A"));
        out << QString::number(errorOf([&] { rs->Update(); }));
        rs->setValue(1, Variant("D"));
        read("clé");
        rs->Update();
        // The row kept, read back, then an AddNew over an unfinished one.
        rs->setBookmark(rs->LastModified());
        read("gardé");
        rs->AddNew();
        rs->setValue(1, Variant("Y"));
        rs->setValue(3, Variant(*Currency::parse(QStringLiteral("9"))));
        rs->AddNew();
        read("reprise");
        rs->setValue(1, Variant("E"));
        rs->setValue(4, Variant("autre"));
        rs->Update();
        // An Edit over an addition: the row edited, not the addition's fields.
        rs->AddNew();
        rs->setValue(1, Variant("Z"));
        rs->setValue(3, Variant(*Currency::parse(QStringLiteral("8"))));
        rs->Edit();
        read("modifié");
        rs->setValue(5, Variant(true));
        rs->Update();
        rs->AddNew();
        rs->setValue(1, Variant("G"));
        rs->setValue(4, Variant("autre"));
        rs->Update();
        // A memo's default read through its bytes; the first chunk replaces it, as after an Edit.
        rs->AddNew();
        out << QString::number(rs->FieldSize(QStringLiteral("Note"))) + QLatin1Char(' ')
                + QString::fromUtf8(rs->GetChunk(QStringLiteral("Note"), 0, 10));
        rs->setValue(1, Variant("H"));
        rs->AppendChunk(QStringLiteral("Note"), QByteArray(" et plus"));
        rs->Update();
        if (inTransaction)
            ws->CommitTrans();
        out << storedRows(path(QStringLiteral("Vestrel.mdb")),
            QStringLiteral("SELECT quote(Code) || ' ' || quote(Sorte) || ' ' || quote(Taux) || ' ' || quote(Note) || ' ' || quote(Vu) "
                           "FROM %1 ORDER BY rowid")
                .arg(t.Name)
                .toUtf8()
                .constData());
    }
    EXPECT_EQ(seen[true].join(QLatin1Char('|')).toStdString(), seen[false].join(QLatin1Char('|')).toStdString());
    EXPECT_EQ(seen[false].join(QLatin1Char('|')).toStdString(),
        "3314|refusé C Null 1,5 vide Faux|3022|clé D C 1,5 vide Faux|gardé D C 1,5 vide Faux|"
        "reprise Null C 1,5 vide Faux|modifié D C 1,5 vide Faux|4 vide|"
        "'A' 'C' 1.5 'vide' 0|'B' 'C' 1.5 'vide' 0|'C' 'F' 1.5 'vide' 0|'D' 'C' 1.5 'vide' -1|"
        "'E' 'C' 1.5 'autre' 0|'G' 'C' 1.5 'autre' 0|'H' 'C' 1.5 ' et plus' 0");
}

} // namespace daotest
