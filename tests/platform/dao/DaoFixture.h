// Shared fixture of the database tests: a temporary folder, a workspace and a due-date table.
#pragma once

#include "platform/dao/Database.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <gtest/gtest.h>
#include "support/TestValues.h"

namespace daotest {

using namespace fo::dao;
using fo::vb::Currency;
using fo::vb::Variant;

// The engine error number a statement raises, 0 when none.
using fotest::errorOf;

// Builds the due-date table. NumEch is a required counter under a primary unique index of the same
// name. TypeTiers is one required character. Code is up to 8 characters and may be empty. Typecode
// indexes TypeTiers then Code. TypeCodeNumero adds Numero after them, and its leading minus marks
// it descending in DAO index field lists.
inline TableDef dueDateTable()
{
    TableDef t;
    t.Name = QStringLiteral("Echeance");
    Field num(QStringLiteral("NumEch"), dbLong);
    num.Attributes = dbAutoIncrField;
    num.Required = true;
    t.Fields.push_back(num);
    Field type(QStringLiteral("TypeTiers"), dbText, 1);
    type.Required = true;
    // The default is a quoted expression, so a row left without TypeTiers gets the text C.
    type.DefaultValue = QStringLiteral("\"C\"");
    t.Fields.push_back(type);
    Field code(QStringLiteral("Code"), dbText, 8);
    code.AllowZeroLength = true;
    t.Fields.push_back(code);
    t.Fields.push_back(Field(QStringLiteral("Numero"), dbInteger));
    t.Fields.push_back(Field(QStringLiteral("MontantDev"), dbCurrency));
    t.Fields.push_back(Field(QStringLiteral("MontantInteret"), dbCurrency));
    t.Fields.push_back(Field(QStringLiteral("montantRglDev"), dbCurrency));
    t.Fields.push_back(Field(QStringLiteral("DateE"), dbDate));
    t.Fields.push_back(Field(QStringLiteral("flrg"), dbBoolean));
    Field note(QStringLiteral("note"), dbMemo);
    note.AllowZeroLength = true;
    t.Fields.push_back(note);
    Index pk;
    pk.Name = QStringLiteral("NumEch");
    pk.Fields = Index::parseFields(QStringLiteral("NumEch"));
    pk.Primary = true;
    pk.Unique = true;
    t.Indexes.push_back(pk);
    Index tc;
    tc.Name = QStringLiteral("Typecode");
    // Semicolons separate the key fields in the order they are compared.
    tc.Fields = Index::parseFields(QStringLiteral("TypeTiers;Code"));
    t.Indexes.push_back(tc);
    Index tn;
    tn.Name = QStringLiteral("TypeCodeNumero");
    tn.Fields = Index::parseFields(QStringLiteral("TypeTiers;Code;-Numero"));
    t.Indexes.push_back(tn);
    return t;
}

// The links' table: its counter and an index on the due date.
inline TableDef linksTable()
{
    TableDef t;
    t.Name = QStringLiteral("Lien");
    Field num(QStringLiteral("NumLien"), dbLong);
    num.Attributes = dbAutoIncrField;
    t.Fields = { num, Field(QStringLiteral("NumEch"), dbLong) };
    Index byDue;
    byDue.Name = QStringLiteral("NumEch");
    byDue.Fields = Index::parseFields(QStringLiteral("NumEch"));
    t.Indexes.push_back(byDue);
    return t;
}

// The first column of each row of a query, read straight from the file by SQLite.
inline QStringList storedRows(const QString& file, const char* sql)
{
    sqlite3* handle = nullptr;
    // Opened read-only and apart from the workspace, so it shows only what has reached the file.
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // A length of -1 reads the statement up to its terminating NUL.
    sqlite3_prepare_v2(handle, sql, -1, &s, nullptr);
    QStringList rows;
    while (sqlite3_step(s) == SQLITE_ROW)
        rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close_v2(handle);
    return rows;
}

// Each test gets a fresh temporary folder, a workspace and a new Vestrel.mdb that already holds
// the due-date table.
class DaoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ws = std::make_unique<Workspace>();
        db = ws->CreateDatabase(path(QStringLiteral("Vestrel.mdb")));
        db->appendTableDef(dueDateTable());
    }
    void TearDown() override
    {
        // Closes the workspace before the members go; db still holds its reference until then.
        ws.reset();
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // Adds a due date; returns its counter.
    int addDueDate(const QString& type, const QString& code, int numero, const QString& amount = QStringLiteral("0"))
    {
        auto rs = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("TypeTiers"), Variant(type));
        rs->setValue(QStringLiteral("Code"), Variant(code));
        // Numero is an Integer field, so the value goes in as 16 bits.
        rs->setValue(QStringLiteral("Numero"), Variant(int16_t(numero)));
        // The amount must parse, since the result is dereferenced without a check.
        rs->setValue(QStringLiteral("MontantDev"), Variant(*Currency::parse(amount)));
        rs->Update();
        // After Update a table recordset does not stand on the added row; moving to LastModified
        // lets the counter the engine assigned be read.
        rs->setBookmark(rs->LastModified());
        return rs->value(QStringLiteral("NumEch")).toLong();
    }

    // Declared first, so it is destroyed after the workspace and database that use its files.
    QTemporaryDir dir;
    std::unique_ptr<Workspace> ws;
    std::shared_ptr<Database> db;
};

} // namespace daotest
