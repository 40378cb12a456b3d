// Additions inside a transaction, the same fields each time, go one way; a table with a binary
// field sends the very same additions the other way. Each series below is played on both tables:
// the refusals (numbers, texts), the edit mode, LastModified, the rows read afterwards and the
// bytes stored must not tell the two ways apart.
#include "DaoFixture.h"

#include "platform/dao/FieldValue.h"

#include <QRegularExpression>
#include <functional>
#include <limits>
#include <random>

namespace daotest {

namespace {

// A counter, a unique key, a required text without empty strings, each number kind, a default;
// `binary` adds a binary field never written.
TableDef runTable(const QString& name, bool binary)
{
    TableDef t;
    t.Name = name;
    Field counter(QStringLiteral("N"), dbLong);
    counter.Attributes = dbAutoIncrField;
    Field code(QStringLiteral("Code"), dbText, 4);
    code.Required = true;
    Field withDefault(QStringLiteral("Defaut"), dbLong);
    withDefault.DefaultValue = QStringLiteral("7");
    Field note(QStringLiteral("Note"), dbMemo);
    note.AllowZeroLength = true;
    t.Fields = { counter, Field(QStringLiteral("Cle"), dbLong), code, Field(QStringLiteral("Montant"), dbCurrency),
        Field(QStringLiteral("Taux"), dbDouble), Field(QStringLiteral("Jour"), dbDate), Field(QStringLiteral("Vu"), dbBoolean),
        withDefault, note };
    if (binary)
        t.Fields.push_back(Field(QStringLiteral("Doc"), dbLongBinary));
    Index key;
    key.Name = QStringLiteral("Cle");
    key.Fields = Index::parseFields(QStringLiteral("Cle"));
    key.Unique = true;
    t.Indexes.push_back(key);
    return t;
}

const char* const kStored = "SELECT rowid || ' ' || quote(N) || ' ' || quote(Cle) || ' ' || quote(Code) || ' ' || "
                            "quote(Montant) || ' ' || quote(Taux) || ' ' || quote(Jour) || ' ' || quote(Vu) || ' ' || "
                            "quote(Defaut) || ' ' || length(Note) || ' ' || \"__fo_ver\" FROM %1 ORDER BY rowid";

using Values = std::vector<std::pair<const char*, Variant>>;

// What a call raised, as "number text", or "" when it went through.
QString outcome(const std::function<void()>& call)
{
    try {
        call();
    } catch (const fo::vb::RuntimeError& e) {
        return QStringLiteral("%1 %2").arg(e.number()).arg(e.description());
    }
    return {};
}

// The fields the two tables share, as the recordset shows them.
QString shown(const Recordset& rs)
{
    if (rs.isEOF() || rs.BOF())
        return QStringLiteral("(no row)");
    QStringList values;
    for (int i = 0; i < 9; ++i) {
        const Variant v = rs.value(i);
        values << QStringLiteral("%1:%2").arg(int(v.type())).arg(v.isNull() ? QStringLiteral("Null") : v.toString().left(12));
    }
    return values.join(QLatin1Char(' '));
}

class AdditionRunTest : public DaoTest {
protected:
    // Plays `series` on the table without a binary field and on the one with, each made afresh
    // and opened once; the two logs must be the same. Returns the log of the first.
    QStringList bothWays(const std::function<void(const QString& table, Recordset& rs, QStringList& log)>& series)
    {
        QStringList logs[2];
        for (const bool binary : { false, true }) {
            const QString name = binary ? QStringLiteral("ParEnsemble%1").arg(++m_made) : QStringLiteral("ParLigne%1").arg(++m_made);
            db->appendTableDef(runTable(name, binary));
            auto rs = db->OpenRecordset(name, dbOpenTable);
            QStringList& log = logs[binary ? 1 : 0];
            series(name, *rs, log);
            while (ws->transactionLevel() > 0)
                ws->Rollback();
            rs.reset();
            log << daotest::storedRows(QString(path(QStringLiteral("Vestrel.mdb"))), QString::fromLatin1(kStored).arg(name).toUtf8().constData());
        }
        EXPECT_EQ(logs[0].join(QLatin1Char('\n')).toStdString(), logs[1].join(QLatin1Char('\n')).toStdString());
        return logs[0];
    }

    // An addition: its refusal, the edit mode after it, LastModified and the row it reads back.
    static void add(Recordset& rs, const Values& values, QStringList& log, bool move = true)
    {
        rs.AddNew();
        QString error;
        for (const auto& [field, value] : values)
            if (error.isEmpty())
                error = outcome([&] { rs.setValue(QString::fromLatin1(field), value); });
        if (error.isEmpty())
            error = outcome([&] { rs.Update(); });
        log << QStringLiteral("[%1] mode %2").arg(error).arg(rs.EditMode());
        if (!error.isEmpty()) {
            rs.CancelUpdate();
            return;
        }
        log << QString::fromLatin1(rs.LastModified().toHex());
        if (move) {
            rs.setBookmark(rs.LastModified());
            log << shown(rs);
        }
    }

    static void walk(Recordset& rs, QStringList& log)
    {
        QStringList rows;
        for (rs.MoveFirst(); !rs.isEOF(); rs.MoveNext())
            rows << shown(rs);
        log << QStringLiteral("walk: ") + rows.join(QStringLiteral(" | "));
    }

    int m_made = 0;
};

Values row(int key, const char* code, qint64 raw)
{
    return { { "Cle", Variant(int32_t(key)) }, { "Code", Variant(code) }, { "Montant", Variant(Currency::fromRaw(raw)) },
        { "Taux", Variant(0.5) }, { "Jour", Variant(fo::vb::Date(46082.5)) }, { "Vu", Variant(true) }, { "Note", Variant("n") } };
}

} // namespace

// Refusals among the rows: by the checks, by the setter, by the amount, by the unique key at the
// step; each retried on the same recordset, or left for a move; fields that change between rows.
TEST_F(AdditionRunTest, RefusalsRetriesAndChangingFieldsInsideATransaction)
{
    const qint64 bound = qint64(1) << 50;
    const QStringList log = bothWays([&](const QString&, Recordset& rs, QStringList& log) {
        ws->BeginTrans();
        add(rs, row(1, "A", bound - 1), log);
        add(rs, row(2, "B", bound), log);
        add(rs, row(3, "C", -bound), log);
        add(rs, row(4, "D", -bound - 1), log);
        add(rs, row(5, "E", std::numeric_limits<qint64>::max()), log);
        add(rs, row(6, "", 1), log);
        add(rs, { { "Cle", Variant(int32_t(6)) }, { "Code", Variant::null() }, { "Montant", Variant(Currency::fromRaw(1)) },
                    { "Taux", Variant(0.5) }, { "Jour", Variant(fo::vb::Date(46082.5)) }, { "Vu", Variant(true) } },
            log);
        add(rs, { { "Cle", Variant(int32_t(6)) }, { "Code", Variant("F") }, { "Montant", Variant("douze") },
                    { "Taux", Variant(0.5) }, { "Jour", Variant(fo::vb::Date(46082.5)) }, { "Vu", Variant(true) } },
            log);
        // The unique key refused at the step, then the same buffer given another key.
        rs.AddNew();
        for (const auto& [field, value] : row(1, "G", 10000))
            rs.setValue(QString::fromLatin1(field), value);
        log << outcome([&] { rs.Update(); }) << QString::number(rs.EditMode());
        rs.setValue(QStringLiteral("Cle"), Variant(int32_t(7)));
        log << outcome([&] { rs.Update(); }) << QString::number(rs.EditMode()) << QString::fromLatin1(rs.LastModified().toHex());
        // Refused again, then left for a move to the row added before.
        rs.AddNew();
        for (const auto& [field, value] : row(7, "H", 20000))
            rs.setValue(QString::fromLatin1(field), value);
        log << outcome([&] { rs.Update(); });
        rs.setBookmark(rs.LastModified());
        log << QString::number(rs.EditMode()) << shown(rs);
        // Fewer fields, a Yes/No left Null, then the first fields again.
        add(rs, { { "Cle", Variant(int32_t(8)) }, { "Code", Variant("I") } }, log);
        add(rs, { { "Cle", Variant(int32_t(9)) }, { "Code", Variant("J") }, { "Vu", Variant::null() }, { "Defaut", Variant::null() } }, log);
        add(rs, row(10, "K", -15000), log);
        add(rs, row(11, "L", 25000), log, false);
        add(rs, { { "Cle", Variant(int32_t(12)) }, { "Code", Variant("M") }, { "Montant", Variant() }, { "Taux", Variant() },
                    { "Jour", Variant() }, { "Vu", Variant(true) }, { "Note", Variant() } },
            log, false);
        walk(rs, log);
        ws->CommitTrans();
    });
    QStringList refusals;
    for (const QString& line : log)
        if (line.startsWith(QLatin1Char('[')))
            refusals << line.mid(1).section(QLatin1Char(' '), 0, 0).section(QLatin1Char(']'), 0, 0);
    EXPECT_EQ(refusals.join(QLatin1Char(',')).toStdString(), ",,,,6,3315,3314,3421,,,,,");
    EXPECT_EQ(log.filter(QStringLiteral("3022 Les modifications")).size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("1 1 1 'A' 1.12589990684262298583e+11 0.5 46082.5 -1 7 1 1")));
    EXPECT_TRUE(log.contains(QStringLiteral("4 4 4 'D' -1.12589990684262496948e+11 0.5 46082.5 -1 7 1 1")));
    EXPECT_TRUE(log.contains(QStringLiteral("5 5 7 'G' 1.0 0.5 46082.5 -1 7 1 1")));
    // Empty stored as Null.
    EXPECT_TRUE(log.filter(QStringLiteral("walk: ")).value(0).endsWith(QStringLiteral(" | 3:10 3:12 8:M 1:Null 1:Null 1:Null 11:Vrai 3:7 1:Null")))
        << log.filter(QStringLiteral("walk: ")).value(0).toStdString();
}

// The rows a table recordset adds while its first read is put off are none of what the open found,
// through savepoints rolled back, transactions rolled back and rowids taken again by another
// station: the first read and a walk show each row once.
TEST_F(AdditionRunTest, OwnAdditionsRolledBackWhileTheFirstReadIsPutOff)
{
    Workspace station;
    auto theirs = station.OpenDatabase(path(QStringLiteral("Vestrel.mdb")));
    const QStringList log = bothWays([&](const QString& table, Recordset& rs, QStringList& log) {
        auto firstRead = [&](Recordset& r) { log << QStringLiteral("eof %1 [%2]").arg(r.isEOF()).arg(outcome([&] { log << r.value(2).toString(); })); };
        // Opened empty: a run, a savepoint rolled back, the run taken again.
        ws->BeginTrans();
        add(rs, row(1, "a", 1), log, false);
        add(rs, row(2, "b", 2), log, false);
        ws->BeginTrans();
        add(rs, row(3, "c", 3), log, false);
        add(rs, row(4, "d", 4), log, false);
        ws->Rollback();
        add(rs, row(5, "e", 5), log, false);
        add(rs, row(6, "f", 6), log, false);
        ws->CommitTrans();
        firstRead(rs);
        walk(rs, log);
        // Opened with rows: its additions rolled back, their rowids then taken by another station.
        auto again = db->OpenRecordset(table, dbOpenTable);
        ws->BeginTrans();
        add(*again, row(7, "g", 7), log, false);
        add(*again, row(8, "h", 8), log, false);
        ws->Rollback();
        theirs->Execute(QStringLiteral("DELETE FROM %1 WHERE Cle <> 1").arg(table));
        theirs->Execute(QStringLiteral("INSERT INTO %1 (Cle, Code) VALUES (20, 'x')").arg(table));
        ws->BeginTrans();
        add(*again, row(9, "i", 9), log, false);
        ws->CommitTrans();
        firstRead(*again);
        walk(*again, log);
        // Opened on one row, which another station deletes: its rowid is this one's next.
        theirs->Execute(QStringLiteral("DELETE FROM %1 WHERE Cle <> 9").arg(table));
        auto third = db->OpenRecordset(table, dbOpenTable);
        theirs->Execute(QStringLiteral("DELETE FROM %1").arg(table));
        ws->BeginTrans();
        add(*third, row(10, "j", 10), log, false);
        add(*third, row(11, "k", 11), log, false);
        ws->CommitTrans();
        // Another station's row between two of its own: its own rowids jump over it.
        theirs->Execute(QStringLiteral("INSERT INTO %1 (Cle, Code) VALUES (30, 'y')").arg(table));
        ws->BeginTrans();
        add(*third, row(12, "l", 12), log, false);
        ws->CommitTrans();
        firstRead(*third);
        walk(*third, log);
    });
    // Opened empty, it stays past its end; opened on rows, it shows the first; each row walked once.
    EXPECT_EQ(log.filter(QStringLiteral("eof 1 [3021 Pas d'enregistrement courant.]")).size(), 1);
    EXPECT_EQ(log.filter(QStringLiteral("eof 0 []")).size(), 2);
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^[ay]$"))).join(QLatin1Char(' ')).toStdString(), "a y");
    QStringList walks;
    for (const QString& line : log)
        if (line.startsWith(QStringLiteral("walk: ")))
            walks << QString::number(line.count(QStringLiteral(" | ")) + 1);
    EXPECT_EQ(walks.join(QLatin1Char(' ')).toStdString(), "4 3 4");
    EXPECT_EQ(log.mid(log.size() - 4).join(QLatin1Char('|')).toStdString(),
        "1 7 10 'j' 0.001 0.5 46082.5 -1 7 1 1|2 8 11 'k' 0.0011 0.5 46082.5 -1 7 1 1||"
        "4 10 12 'l' 0.0012 0.5 46082.5 -1 7 1 1");
}

// An addition that the engine refuses at the step (a full file, which ends the transaction) or
// that meets another station's write lock, then retried on the same recordset in a new transaction.
TEST_F(AdditionRunTest, TheEnginesRefusalsAtTheStepAndTheRetries)
{
    Workspace station;
    auto theirs = station.OpenDatabase(path(QStringLiteral("Vestrel.mdb")));
    const QStringList log = bothWays([&](const QString& table, Recordset& rs, QStringList& log) {
        ws->BeginTrans();
        add(rs, row(1, "a", 1), log, false);
        ws->connection().exec(QStringLiteral("PRAGMA %1.max_page_count = 1").arg(db->schema()));
        Values big = row(2, "b", 2);
        big.back().second = Variant(QString(200000, QLatin1Char('x')));
        add(rs, big, log, false);
        // The same buffer again: the engine ended the transaction.
        rs.AddNew();
        for (const auto& [field, value] : row(3, "c", 3))
            rs.setValue(QString::fromLatin1(field), value);
        log << outcome([&] { rs.Update(); }) << QString::number(rs.EditMode());
        log << outcome([&] { rs.Update(); }) << QString::number(rs.EditMode());
        ws->Rollback();
        ws->connection().exec(QStringLiteral("PRAGMA %1.max_page_count = 1000000").arg(db->schema()));
        log << outcome([&] { rs.Update(); }) << QString::number(rs.EditMode()) << QString::fromLatin1(rs.LastModified().toHex());
        ws->BeginTrans();
        add(rs, row(4, "d", 4), log);
        ws->CommitTrans();
        // Another station holds the write lock.
        auto other = theirs->OpenRecordset(table, dbOpenTable);
        station.BeginTrans();
        add(*other, row(5, "e", 5), log, false);
        ws->BeginTrans();
        rs.AddNew();
        for (const auto& [field, value] : row(6, "f", 6))
            rs.setValue(QString::fromLatin1(field), value);
        log << outcome([&] { rs.Update(); }).section(QLatin1Char(' '), 0, 0) << QString::number(rs.EditMode());
        station.CommitTrans();
        log << outcome([&] { rs.Update(); }) << QString::number(rs.EditMode());
        rs.setBookmark(rs.LastModified());
        log << shown(rs);
        // The row just added edited, in the same transaction and after it.
        rs.Edit();
        rs.setValue(QStringLiteral("Code"), Variant("f2"));
        log << outcome([&] { rs.Update(); }) << shown(rs);
        ws->CommitTrans();
        other->setBookmark(rs.Bookmark());
        other->Edit();
        other->setValue(QStringLiteral("Code"), Variant("f3"));
        other->Update();
        ws->BeginTrans();
        add(rs, row(7, "g", 7), log, false);
        rs.Edit();
        rs.setValue(QStringLiteral("Code"), Variant("f4"));
        log << outcome([&] { rs.Update(); }) << shown(rs);
        rs.setBookmark(rs.LastModified());
        log << shown(rs);
        ws->CommitTrans();
    });
    EXPECT_TRUE(log.contains(QStringLiteral("3260")));
    EXPECT_EQ(log.mid(log.size() - 4).join(QLatin1Char('|')).toStdString(),
        "1 1 4 'd' 0.0004 0.5 46082.5 -1 7 1 1|2 2 5 'e' 0.0005 0.5 46082.5 -1 7 1 1|"
        "3 3 6 'f4' 0.0006 0.5 46082.5 -1 7 1 4|4 4 7 'g' 0.0007 0.5 46082.5 -1 7 1 1");
}

// A full file fails the whole transaction of a table without an index: the addition that meets it,
// the same buffer updated again and the next AddNew on the same recordset.
TEST_F(AdditionRunTest, AnAdditionThatEndsTheTransactionAndTheSameRecordsetAfterIt)
{
    QStringList logs[2];
    for (const bool binary : { false, true }) {
        TableDef t;
        t.Name = binary ? QStringLiteral("PieceDoc") : QStringLiteral("Piece");
        t.Fields = { Field(QStringLiteral("Texte"), dbMemo), Field(QStringLiteral("Montant"), dbCurrency) };
        if (binary)
            t.Fields.push_back(Field(QStringLiteral("Doc"), dbLongBinary));
        db->appendTableDef(t);
        auto rs = db->OpenRecordset(t.Name, dbOpenTable);
        QStringList& log = logs[binary ? 1 : 0];
        auto add = [&](int length, qint64 raw) {
            rs->AddNew();
            rs->setValue(QStringLiteral("Texte"), Variant(QString(length, QLatin1Char('x'))));
            rs->setValue(QStringLiteral("Montant"), Variant(Currency::fromRaw(raw)));
            log << outcome([&] { rs->Update(); }) << QString::number(rs->EditMode());
        };
        ws->BeginTrans();
        add(10, 1);
        add(10, 2);
        ws->connection().exec(QStringLiteral("PRAGMA %1.max_page_count = 1").arg(db->schema()));
        add(200000, 3);
        log << QString::number(sqlite3_get_autocommit(ws->connection().handle()));
        // Told at the AddNew of another recordset, before any write has told the workspace.
        log << outcome([&] { db->OpenRecordset(t.Name, dbOpenTable)->AddNew(); });
        log << outcome([&] { rs->Update(); }) << QString::number(rs->EditMode());
        log << outcome([&] { rs->CancelUpdate(); rs->AddNew(); });
        ws->Rollback();
        ws->connection().exec(QStringLiteral("PRAGMA %1.max_page_count = 1000000").arg(db->schema()));
        ws->BeginTrans();
        add(10, 4);
        add(10, 5);
        ws->CommitTrans();
        log << daotest::storedRows(QString(path(QStringLiteral("Vestrel.mdb"))),
            QStringLiteral("SELECT rowid || ' ' || length(Texte) || ' ' || quote(Montant) FROM %1 ORDER BY rowid").arg(t.Name).toUtf8().constData());
    }
    EXPECT_EQ(logs[0].join(QLatin1Char('\n')).toStdString(), logs[1].join(QLatin1Char('\n')).toStdString());
    const QString aborted = QStringLiteral("3246 La transaction en cours a été annulée par le moteur de base de données : aucune écriture n'est faite avant sa fin.");
    EXPECT_EQ(logs[0].join(QLatin1Char('|')).toStdString(),
        (QStringList{ QString(), QStringLiteral("0"), QString(), QStringLiteral("0"), QStringLiteral("3026 Espace disque insuffisant."),
            QStringLiteral("2"), QStringLiteral("1"), aborted, aborted, QStringLiteral("2"), aborted, QString(), QStringLiteral("0"), QString(),
            QStringLiteral("0"), QStringLiteral("1 10 0.0004"), QStringLiteral("2 10 0.0005") })
            .join(QLatin1Char('|'))
            .toStdString());
}

// A relation's refusal at the step, on the child's additions, then the same buffer given a key
// that exists.
TEST_F(AdditionRunTest, ARelationsRefusalAtTheStep)
{
    const int due = addDueDate(QStringLiteral("C"), QStringLiteral("a"), 1);
    const QStringList log = bothWays([&](const QString& table, Recordset& rs, QStringList& log) {
        Relation r;
        r.Name = table + QStringLiteral("Ech");
        r.Table = QStringLiteral("Echeance");
        r.ForeignTable = table;
        r.Fields = { { QStringLiteral("NumEch"), QStringLiteral("Cle") } };
        db->appendRelation(r);
        ws->BeginTrans();
        add(rs, row(due, "a", 1), log, false);
        rs.AddNew();
        for (const auto& [field, value] : row(99, "b", 2))
            rs.setValue(QString::fromLatin1(field), value);
        log << outcome([&] { rs.Update(); }) << QString::number(rs.EditMode());
        db->Execute(QStringLiteral("DELETE FROM %1").arg(table));
        rs.setValue(QStringLiteral("Cle"), Variant(int32_t(due)));
        log << outcome([&] { rs.Update(); }) << QString::number(rs.EditMode()) << QString::fromLatin1(rs.LastModified().toHex());
        rs.setBookmark(rs.LastModified());
        log << shown(rs);
        ws->CommitTrans();
    });
    EXPECT_EQ(log.filter(QStringLiteral("3201 ")).size(), 1);
    EXPECT_EQ(log.last().toStdString(), "1 2 1 'b' 0.0002 0.5 46082.5 -1 7 1 1");
}

// The table changed between two transactions by another station (a field rebuilt elsewhere in
// the table, a field added) and by this one: each addition writes its own columns.
TEST_F(AdditionRunTest, TheTableChangedBetweenTransactions)
{
    Workspace station;
    auto theirs = station.OpenDatabase(path(QStringLiteral("Vestrel.mdb")));
    const QStringList log = bothWays([&](const QString& table, Recordset& rs, QStringList& log) {
        auto inOne = [&](int key, const char* code) {
            ws->BeginTrans();
            add(rs, row(key, code, key * 10000), log, false);
            add(rs, row(key + 100, code, key * 10000 + 1), log, false);
            ws->CommitTrans();
        };
        inOne(1, "a");
        theirs->refresh();
        theirs->rebuildField(table, QStringLiteral("Taux"), Field(QStringLiteral("Taux"), dbDouble), 0);
        inOne(2, "b");
        theirs->appendField(table, Field(QStringLiteral("Extra"), dbLong));
        inOne(3, "c");
        db->refresh();
        db->rebuildField(table, QStringLiteral("Cle"), Field(QStringLiteral("Cle"), dbLong), 1);
        inOne(4, "d");
        db->appendField(table, Field(QStringLiteral("Autre"), dbText, 3));
        inOne(5, "e");
        log << daotest::storedRows(QString(path(QStringLiteral("Vestrel.mdb"))),
            QStringLiteral("SELECT group_concat(name, ' ') FROM pragma_table_info('%1') WHERE name <> 'Doc'").arg(table).toUtf8().constData());
        log << daotest::storedRows(QString(path(QStringLiteral("Vestrel.mdb"))),
            QStringLiteral("SELECT quote(Extra) || ' ' || quote(Autre) FROM %1 ORDER BY rowid").arg(table).toUtf8().constData());
    });
    EXPECT_TRUE(log.contains(QStringLiteral("Taux Cle N Code Montant Jour Vu Defaut Note Extra __fo_ver Autre")));
    EXPECT_TRUE(log.contains(QStringLiteral("6 6 103 'c' 3.0001 0.5 46082.5 -1 7 1 1")));
    EXPECT_EQ(log.last().toStdString(), "10 10 105 'e' 5.0001 0.5 46082.5 -1 7 1 1");
}

// Amounts on both sides of the bound of the in-line check, added inside a transaction, read
// back as themselves; those past what reads back refused with 6, nothing written.
TEST_F(AdditionRunTest, AmountsAroundTheInLineBoundReadBackExactly)
{
    const qint64 b = qint64(1) << 50;
    const qint64 raws[] = { b - 1, b, b + 1, -b + 1, -b, -b - 1, 2 * b - 1, -2 * b, 4 * b + 1, -8 * b - 3, -1, 1 };
    auto rs = [&] {
        db->appendTableDef(runTable(QStringLiteral("Bornes"), false));
        return db->OpenRecordset(QStringLiteral("Bornes"), dbOpenTable);
    }();
    ws->BeginTrans();
    std::vector<std::pair<qint64, QByteArray>> added;
    int key = 0;
    for (const qint64 raw : raws) {
        rs->AddNew();
        for (const auto& [field, value] : row(++key, "a", raw))
            rs->setValue(QString::fromLatin1(field), value);
        const int error = errorOf([&] { rs->Update(); });
        EXPECT_EQ(error, fo::dao::currencyReadsBackFar(raw) ? 0 : 6) << raw;
        if (error == 0)
            added.push_back({ raw, rs->LastModified() });
        else
            rs->CancelUpdate();
    }
    ws->CommitTrans();
    auto other = db->OpenRecordset(QStringLiteral("Bornes"), dbOpenTable);
    for (const auto& [raw, bookmark] : added) {
        other->setBookmark(bookmark);
        EXPECT_EQ(other->value(QStringLiteral("Montant")).toCurrency().raw(), raw);
        rs->setBookmark(bookmark);
        EXPECT_EQ(rs->value(QStringLiteral("Montant")).toCurrency().raw(), raw);
    }
    EXPECT_EQ(int(added.size()), other->RecordCount());
}

// Additions inside a transaction to a table without a counter, with triggers writing another
// table before, after or not at all: each addition's bookmark goes to its own row, never to the
// trigger's.
TEST_F(AdditionRunTest, TheBookmarkOfAnAdditionIsItsOwnRowWhateverTheTriggersWrite)
{
    TableDef side;
    side.Name = QStringLiteral("Trace");
    side.Fields = { Field(QStringLiteral("Quoi"), dbLong) };
    db->appendTableDef(side);
    TableDef t;
    t.Name = QStringLiteral("Ajout");
    t.Fields = { Field(QStringLiteral("Cle"), dbLong), Field(QStringLiteral("Montant"), dbCurrency) };
    db->appendTableDef(t);
    // Rows in the side table first, so that its rowids are not the added rows'.
    for (int i = 0; i < 50; ++i)
        db->Execute(QStringLiteral("INSERT INTO Trace (Quoi) VALUES (0)"));
    auto rs = db->OpenRecordset(QStringLiteral("Ajout"), dbOpenTable);
    const QString trigger = QStringLiteral("CREATE TRIGGER %1.%2 %3 INSERT ON Ajout BEGIN INSERT INTO Trace (Quoi) VALUES (NEW.Cle); END");
    std::vector<std::pair<int, QByteArray>> added;
    int key = 0;
    auto add = [&] {
        rs->AddNew();
        rs->setValue(QStringLiteral("Cle"), Variant(int32_t(++key)));
        rs->setValue(QStringLiteral("Montant"), Variant(Currency::fromRaw(key * 100)));
        rs->Update();
        added.push_back({ key, rs->LastModified() });
    };
    for (const char* when : { "", "AFTER", "BEFORE" }) {
        if (*when != '\0')
            ws->connection().exec(trigger.arg(db->schema(), QStringLiteral("Trace%1").arg(QLatin1String(when)), QLatin1String(when)));
        ws->BeginTrans();
        for (int i = 0; i < 3; ++i)
            add();
        for (const auto& [k, bookmark] : added) {
            rs->setBookmark(bookmark);
            EXPECT_EQ(rs->value(QStringLiteral("Cle")).toLong(), k) << when;
        }
        ws->CommitTrans();
        if (*when != '\0')
            ws->connection().exec(QStringLiteral("DROP TRIGGER %1.Trace%2").arg(db->schema(), QLatin1String(when)));
    }
    auto other = db->OpenRecordset(QStringLiteral("Ajout"), dbOpenTable);
    for (const auto& [k, bookmark] : added) {
        other->setBookmark(bookmark);
        EXPECT_EQ(other->value(QStringLiteral("Cle")).toLong(), k);
        EXPECT_EQ(other->value(QStringLiteral("Montant")).toCurrency().raw(), k * 100);
    }
    EXPECT_EQ(daotest::storedRows(QString(path(QStringLiteral("Vestrel.mdb"))), "SELECT count(*) || ' ' || sum(Quoi) FROM Trace"),
        QStringList{ QStringLiteral("56 39") });
}

// The engine's transaction ended by a statement run as text, with no workspace level closed and
// no error: the next addition is refused, as after a rollback by the engine, not committed alone.
TEST_F(AdditionRunTest, AnAdditionAfterTheEngineCommittedOnItsOwnIsRefused)
{
    db->appendTableDef(runTable(QStringLiteral("Seule"), false));
    auto rs = db->OpenRecordset(QStringLiteral("Seule"), dbOpenTable);
    ws->BeginTrans();
    for (int key = 1; key <= 2; ++key) {
        rs->AddNew();
        for (const auto& [field, value] : row(key, "a", 100))
            rs->setValue(QString::fromLatin1(field), value);
        rs->Update();
    }
    ws->connection().exec(QStringLiteral("COMMIT"));
    ASSERT_TRUE(sqlite3_get_autocommit(ws->connection().handle()));
    EXPECT_EQ(outcome([&] { rs->AddNew(); }).left(4), QStringLiteral("3246"));
    ws->Rollback();
    EXPECT_EQ(daotest::storedRows(QString(path(QStringLiteral("Vestrel.mdb"))), "SELECT count(*) FROM Seule"), QStringList{ QStringLiteral("2") });
}

// Each length's marks copied whole, the bytes around them untouched.
TEST(CopyMarksTest, EveryLengthCopiesItsBytesAndNoOthers)
{
    for (size_t n = 0; n <= 40; ++n) {
        std::vector<char> from(n), to(n + 2, 'x');
        for (size_t i = 0; i < n; ++i)
            from[i] = char('a' + i % 26);
        fo::dao::copyMarks(from.data(), to.data() + 1, n);
        EXPECT_EQ(std::string(to.begin(), to.end()), "x" + std::string(from.begin(), from.end()) + "x") << n;
    }
}

// Marks cleared, compared and found all set at each length, a difference at each place seen; the
// bytes past the end never read as marks.
TEST(CopyMarksTest, EveryLengthClearsComparesAndFindsAllSetItsOwnBytesOnly)
{
    for (size_t n = 0; n <= 40; ++n) {
        std::vector<char> set(n + 1, 1), other(n + 1, 1);
        set[n] = 0; // past the end: a clear mark that must not count
        other[n] = 7;
        EXPECT_TRUE(fo::dao::allMarked(set.data(), n)) << n;
        EXPECT_TRUE(fo::dao::sameMarks(set.data(), other.data(), n)) << n;
        for (size_t i = 0; i < n; ++i) {
            std::vector<char> differs = set;
            differs[i] = 0;
            EXPECT_FALSE(fo::dao::allMarked(differs.data(), n)) << n << ' ' << i;
            EXPECT_FALSE(fo::dao::sameMarks(set.data(), differs.data(), n)) << n << ' ' << i;
            EXPECT_FALSE(fo::dao::sameMarks(differs.data(), set.data(), n)) << n << ' ' << i;
        }
        std::vector<char> cleared(n + 2, 'x');
        fo::dao::clearMarks(cleared.data() + 1, n);
        EXPECT_EQ(std::string(cleared.begin(), cleared.end()), "x" + std::string(n, '\0') + "x") << n;
    }
}

// The in-line answer for amounts near zero is the full check's, on both sides of its bound.
TEST(CurrencyReadsBackTest, TheQuickAnswerIsTheFullOnesAroundItsBound)
{
    using fo::dao::currencyReadsBack;
    using fo::dao::currencyReadsBackFar;
    std::vector<qint64> raws;
    for (const qint64 centre : { qint64(1) << 50, -(qint64(1) << 50), qint64(1) << 51, -(qint64(1) << 51), qint64(1) << 53,
             std::numeric_limits<qint64>::max() - 5000, std::numeric_limits<qint64>::min() + 5000, qint64(0) })
        for (qint64 d = -5000; d <= 5000; ++d)
            raws.push_back(centre + d);
    std::mt19937_64 random(42);
    for (int i = 0; i < 200000; ++i)
        raws.push_back(qint64(random() >> (i % 14)) * ((i & 1) ? 1 : -1));
    int differ = 0;
    for (const qint64 raw : raws)
        if (currencyReadsBack(raw) != currencyReadsBackFar(raw) && ++differ < 5)
            ADD_FAILURE() << raw;
    EXPECT_EQ(differ, 0);
}


// Additions known to run inside the engine's transaction, which the engine then ends on its own
// for each of its causes (or a statement run as text ends): the next addition is refused with
// 3246 rather than committed alone, and only what was committed before the transaction stays.
TEST_F(AdditionRunTest, AnAdditionAfterTheEngineEndedTheRunsTransactionIsRefusedWhateverEndedIt)
{
    TableDef t;
    t.Name = QStringLiteral("Ajout");
    t.Fields = { Field(QStringLiteral("Cle"), dbLong), Field(QStringLiteral("Montant"), dbCurrency) };
    db->appendTableDef(t);
    TableDef piece; // with no index nor check, a full file fails the whole transaction
    piece.Name = QStringLiteral("Piece");
    piece.Fields = { Field(QStringLiteral("Texte"), dbMemo) };
    db->appendTableDef(piece);
    TableDef refus;
    refus.Name = QStringLiteral("Refus");
    refus.Fields = { Field(QStringLiteral("Quoi"), dbLong) };
    db->appendTableDef(refus);
    ws->connection().exec(QStringLiteral("CREATE TRIGGER %1.RefusTout BEFORE INSERT ON Refus BEGIN SELECT RAISE(ROLLBACK, 'non'); END")
                              .arg(db->schema()));
    sqlite3* h = ws->connection().handle();
    const QString schema = db->schema();
    const std::vector<std::pair<const char*, std::function<void()>>> endings = {
        { "full disk",
            [&] {
                ws->connection().exec(QStringLiteral("PRAGMA %1.max_page_count = 1").arg(schema));
                auto p = db->OpenRecordset(QStringLiteral("Piece"), dbOpenTable);
                p->AddNew();
                p->setValue(QStringLiteral("Texte"), Variant(QString(200000, QLatin1Char('x'))));
                EXPECT_EQ(errorOf([&] { p->Update(); }), err::DiskFull);
                ws->connection().exec(QStringLiteral("PRAGMA %1.max_page_count = 100000").arg(schema));
            } },
        { "trigger's rollback", [&] { EXPECT_NE(errorOf([&] { db->Execute(QStringLiteral("INSERT INTO Refus (Quoi) VALUES (1)")); }), 0); } },
        { "conflict resolved by rollback",
            [&] {
                const QString sql = QStringLiteral("INSERT OR ROLLBACK INTO %1.Ajout (rowid, Cle) SELECT rowid, Cle FROM %1.Ajout").arg(schema);
                EXPECT_NE(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            } },
        { "interrupted statement",
            [&] {
                sqlite3_progress_handler(h, 1, [](void*) { return 1; }, nullptr);
                EXPECT_NE(errorOf([&] { db->Execute(QStringLiteral("UPDATE Ajout SET Montant = 0")); }), 0);
                sqlite3_progress_handler(h, 0, nullptr, nullptr);
            } },
        { "ROLLBACK as text", [&] { ws->connection().exec(QStringLiteral("ROLLBACK")); } },
        { "RELEASE as text", [&] { ws->connection().exec(QStringLiteral("RELEASE fo_1")); } },
    };
    auto rs = db->OpenRecordset(QStringLiteral("Ajout"), dbOpenTable);
    int key = 0;
    auto add = [&] {
        rs->AddNew();
        rs->setValue(QStringLiteral("Cle"), Variant(int32_t(++key)));
        rs->setValue(QStringLiteral("Montant"), Variant(Currency::fromRaw(key * 100)));
        rs->Update();
    };
    const QString file = path(QStringLiteral("Vestrel.mdb"));
    auto stored = [&] { return daotest::storedRows(file, "SELECT count(*) FROM Ajout").value(0).toInt(); };
    for (const auto& [what, end] : endings) {
        const int before = stored();
        ws->BeginTrans();
        add();
        add();
        ASSERT_TRUE(ws->connection().engineWriting()) << what << ": the run is known inside the transaction";
        end();
        ASSERT_TRUE(sqlite3_get_autocommit(h)) << what;
        const bool textRelease = QByteArray(what).startsWith("RELEASE");
        EXPECT_EQ(outcome(add).left(4), QStringLiteral("3246")) << what;
        if (rs->EditMode() != dbEditNone)
            rs->CancelUpdate();
        EXPECT_EQ(outcome([&] { db->Execute(QStringLiteral("UPDATE Ajout SET Montant = 0")); }).left(4), QStringLiteral("3246")) << what;
        ws->Rollback();
        EXPECT_EQ(stored(), before + (textRelease ? 2 : 0)) << what << ": nothing written alone";
        // A transaction begun afresh adds again, each bookmark to its own row.
        ws->BeginTrans();
        add();
        add();
        const QByteArray last = rs->LastModified();
        ws->CommitTrans();
        rs->setBookmark(last);
        EXPECT_EQ(rs->value(QStringLiteral("Cle")).toLong(), key) << what;
        EXPECT_EQ(stored(), before + (textRelease ? 4 : 2)) << what;
    }
}

// A commit kept waiting by another station's read leaves the transaction open: the additions
// that follow go on inside it, and the commit retried stores them all at once.
TEST_F(AdditionRunTest, AdditionsAfterACommitRefusedByAReaderStayInsideTheTransaction)
{
    TableDef t;
    t.Name = QStringLiteral("Ajout");
    t.Fields = { Field(QStringLiteral("Cle"), dbLong), Field(QStringLiteral("Montant"), dbCurrency) };
    db->appendTableDef(t);
    auto rs = db->OpenRecordset(QStringLiteral("Ajout"), dbOpenTable);
    int key = 0;
    std::vector<QByteArray> bookmarks;
    auto add = [&] {
        rs->AddNew();
        rs->setValue(QStringLiteral("Cle"), Variant(int32_t(++key)));
        rs->Update();
        bookmarks.push_back(rs->LastModified());
    };
    const QString file = path(QStringLiteral("Vestrel.mdb"));
    ws->BeginTrans();
    add();
    add();
    {
        Workspace station;
        auto theirs = station.OpenDatabase(file);
        ReadScope reading(station.connection());
        auto seen = theirs->OpenRecordset(QStringLiteral("SELECT count(*) FROM Ajout"), dbOpenSnapshot);
        EXPECT_EQ(seen->value(0).toLong(), 0);
        EXPECT_NE(errorOf([&] { ws->CommitTrans(); }), 0) << "the reader's lock keeps the commit waiting";
        EXPECT_EQ(ws->transactionLevel(), 1);
        add();
        EXPECT_EQ(seen->value(0).toLong(), 0);
    }
    ws->CommitTrans();
    EXPECT_EQ(daotest::storedRows(file, "SELECT group_concat(Cle) FROM Ajout"), QStringList{ QStringLiteral("1,2,3") });
    for (size_t i = 0; i < bookmarks.size(); ++i) {
        rs->setBookmark(bookmarks[i]);
        EXPECT_EQ(rs->value(QStringLiteral("Cle")).toLong(), long(i + 1));
    }
}

} // namespace daotest
