// The payment and due-date lists the menus open read their first screen from an index in their
// own order, in a company made before those indexes as in a new one: never a sort of the table.
#include "business/LookupLists.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "support/QueryPlans.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo;

namespace {

// The plan's lines that sort: a temporary b-tree for the ORDER BY.
QStringList sorts(sqlite3* db, const QString& sql)
{
    QStringList out;
    sqlite3_stmt* plan = nullptr;
    if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).toUtf8().constData(), -1, &plan, nullptr) != SQLITE_OK)
        return { QStringLiteral("unprepared: ") + QString::fromUtf8(sqlite3_errmsg(db)) };
    while (sqlite3_step(plan) == SQLITE_ROW) {
        const QString detail = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
        if (detail.contains(QLatin1String("TEMP B-TREE")))
            out << detail;
    }
    sqlite3_finalize(plan);
    return out;
}

} // namespace

TEST(ListOrderPlansTest, TheMenuListsReadTheirOrderFromAnIndexInOlderAndNewCompanies)
{
    business::DeclareListIndexes();
    const QString root = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
    QString error;
    auto structure = dao::StructureReader::readFiles({ root + "Vestrel.struct", root + "fragments/Vestrel-business.struct" }, &error);
    ASSERT_TRUE(structure) << error.toStdString();
    for (const bool older : { false, true }) {
        SCOPED_TRACE(older ? "older company" : "new company");
        QTemporaryDir dir;
        dao::Workspace ws;
        auto db = dao::StructureBuilder::create(ws, dir.filePath("Vestrel.mdb"), *structure);
        if (older) {
            // As a release before them left it, then opened by this one.
            for (const char* table : { "Reglement", "Echeance" })
                db->connection().exec(
                    QStringLiteral("DROP INDEX IF EXISTS %1.\"__fo_sx_%2_ListOrder\"").arg(db->schema(), QLatin1String(table)));
            db->Close();
            db = ws.OpenDatabase(dir.filePath("Vestrel.mdb"));
            EXPECT_FALSE(db->hasSpeedIndex(QStringLiteral("Reglement"), QStringLiteral("ListOrder")));
            db->buildMissingSpeedIndexes();
        }
        for (const char* code : { "LRGLC", "LRGLF", "LECHC", "LECHF" }) {
            SCOPED_TRACE(code);
            fotest::StatementTrace trace(db->connection().handle());
            auto rs = db->OpenRecordset(business::ListQuerySql(QString::fromLatin1(code)), dao::dbOpenDynaset);
            trace.stop();
            int selects = 0;
            for (const QString& sql : trace.order) {
                if (!sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) || !sql.contains(QLatin1String("ORDER BY"), Qt::CaseInsensitive))
                    continue;
                ++selects;
                EXPECT_EQ(sorts(db->connection().handle(), sql), QStringList()) << sql.toStdString();
            }
            EXPECT_GE(selects, 1);
        }
    }
}
