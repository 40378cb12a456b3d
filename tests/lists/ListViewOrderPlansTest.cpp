// Every view the program ships for the payment and due-date lists the menus open, run as the list
// window composes it (its type of third party, the payment window's filters), reads its first
// screen from an index in the view's own order: never a sort of the table, in a company made
// before those indexes as in a new one.
#include "business/LookupLists.h"
#include "core/windows/ListWindowProtocol.h"
#include "lists/ListSql.h"
#include "lists/SqlText.h"
#include "lists/ListQueryServices.h"
#include "lists/ui/ListWindows.h"
#include "lists/ui/frmQELListe.h"
#include "core/data/DataAccess.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "support/QueryPlans.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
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

struct ShippedView {
    const char* list;
    const char* name;
    QString filter; // what the caller adds to the list's own condition
};

// The menu lists' views: the built-in one each list creates from its default statement, and the
// openings of the due dates from the payment window (open due dates, of one third party too).
std::vector<ShippedView> shippedViews()
{
    const QString open = QStringLiteral("((Echeance.MontantDev + Echeance.MontantInteret-Echeance.MontantRglDev)<>0)");
    std::vector<ShippedView> out;
    for (const char* list : { "LRGLC", "LRGLF", "LECHC", "LECHF" })
        out.push_back({ list, "Standard", {} });
    for (const char* list : { "LECHC", "LECHF" }) {
        out.push_back({ list, "open due dates", open });
        out.push_back({ list, "open due dates of a third party",
            QLatin1Char('(') + open + QStringLiteral(" and (Echeance.code = 'T12'))") });
    }
    return out;
}

// The statement the list window runs for a view: normalised, cut, its conditions added.
QString composed(dao::Database& db, const core::DefListe& list)
{
    lists::SqlClauses parts = lists::SplitSqlClauses(lists::NormaliseListSql(list.SqlDefaut));
    return lists::ComposeSqlListe(&db, parts, list.ClauseWhere, {}, list.table);
}

} // namespace

TEST(ListViewOrderPlansTest, EveryShippedViewOfTheMenuListsReadsItsOrderFromAnIndex)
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
            for (const char* table : { "Reglement", "Echeance" })
                db->connection().exec(
                    QStringLiteral("DROP INDEX IF EXISTS %1.\"__fo_sx_%2_ListOrder\"").arg(db->schema(), QLatin1String(table)));
            db->Close();
            db = ws.OpenDatabase(dir.filePath("Vestrel.mdb"));
            db->buildMissingSpeedIndexes();
        }
        for (const ShippedView& view : shippedViews()) {
            SCOPED_TRACE(std::string(view.list) + " / " + view.name);
            core::DefListe list;
            business::ListTitleAndFilter(QString::fromLatin1(view.list), list, view.filter);
            ASSERT_FALSE(list.SqlDefaut.isEmpty());
            const QString sql = composed(*db, list);
            ASSERT_TRUE(sql.contains(QLatin1String("ORDER BY"), Qt::CaseInsensitive)) << sql.toStdString();
            fotest::StatementTrace trace(db->connection().handle());
            auto rs = db->OpenRecordset(sql, dao::dbOpenDynaset);
            trace.stop();
            int selects = 0;
            for (const QString& run : trace.order) {
                if (!run.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)
                    || !run.contains(QLatin1String("ORDER BY"), Qt::CaseInsensitive))
                    continue;
                ++selects;
                EXPECT_EQ(sorts(db->connection().handle(), run), QStringList()) << run.toStdString();
            }
            EXPECT_GE(selects, 1) << sql.toStdString();
        }
    }
}

// A column the user clicks to sort by, in the list's own condition: the columns an index serves
// (the list's order, the kinds of third party's indexes of the structure) show their first screen
// without a sort of the table, either way. The others are sorted whole, each index more being paid
// at every payment written: a column added to a list has to be put in one set or the other.
TEST(ListViewOrderPlansTest, AClickedColumnAnIndexServesIsReadInItsOrder)
{
    const QStringList sortedWhole {
        QStringLiteral("Reglement.DateE"), QStringLiteral("Reglement.Libelle"),
        QStringLiteral("Reglement.MontantDev"), QStringLiteral("Reglement.MontantPointe"), QStringLiteral("Reglement.NumRgl"),
        QStringLiteral("Echeance.DateP"), QStringLiteral("Echeance.Libelle"), QStringLiteral("Echeance.MontantDev"),
        QStringLiteral("Echeance.MontantRglDev"), QStringLiteral("Echeance.MontantInteret"), QStringLiteral("Echeance.ProvApp"),
        QStringLiteral("Echeance.NumEch") };
    business::DeclareListIndexes();
    const QString root = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
    QString error;
    auto structure = dao::StructureReader::readFiles({ root + "Vestrel.struct", root + "fragments/Vestrel-business.struct" }, &error);
    ASSERT_TRUE(structure) << error.toStdString();
    QTemporaryDir dir;
    dao::Workspace ws;
    auto db = dao::StructureBuilder::create(ws, dir.filePath("Vestrel.mdb"), *structure);
    // A company made before the payments' document number index gets it at its opening.
    db->connection().exec(QStringLiteral("DROP INDEX %1.\"__fo_sx_Reglement_ListRefDoc\"").arg(db->schema()));
    db->Close();
    db = ws.OpenDatabase(dir.filePath("Vestrel.mdb"));
    db->buildMissingSpeedIndexes();
    int served = 0;
    for (const char* code : { "LRGLC", "LRGLF", "LECHC", "LECHF" }) {
        core::DefListe list;
        business::ListTitleAndFilter(QString::fromLatin1(code), list);
        const lists::SqlClauses view = lists::SplitSqlClauses(lists::NormaliseListSql(list.SqlDefaut));
        for (const QString& raw : lists::SelectItems(view.select)) {
            const QString item = raw.trimmed();
            if (item.contains(QLatin1String(" as "), Qt::CaseInsensitive))
                continue; // calculated: sorted by the list itself
            for (const bool descending : { false, true }) {
                SCOPED_TRACE(std::string(code) + " " + item.toStdString() + (descending ? " DESC" : ""));
                lists::SqlClauses parts = view;
                parts.rest = lists::ReplaceOrderBy(parts.rest, item, descending);
                const QString sql = lists::ComposeSqlListe(db.get(), parts, list.ClauseWhere, {}, list.table);
                fotest::StatementTrace trace(db->connection().handle());
                auto rs = db->OpenRecordset(sql, dao::dbOpenDynaset);
                trace.stop();
                QStringList sorted;
                for (const QString& run : trace.order)
                    if (run.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)
                        && run.contains(QLatin1String("ORDER BY"), Qt::CaseInsensitive))
                        sorted << sorts(db->connection().handle(), run);
                EXPECT_EQ(!sorted.isEmpty(), sortedWhole.contains(item, Qt::CaseInsensitive)) << sorted.join(u'\n').toStdString();
                served += sorted.isEmpty();
            }
        }
    }
    EXPECT_EQ(served, 2 * (5 + 5 + 6 + 6)); // DateR/DateE, RefDoc, Code, Compte, TypeTiers; ProvFic too
}

// The same click, made on the list window the menu opens (its own condition, its view's columns,
// the statement it composes itself): each column an index serves shows its first screen without
// a sort of the table.
TEST(ListViewOrderPlansTest, AColumnClickedOnTheMenusListWindowIsReadInItsOrder)
{
    const QStringList sortedWhole { QStringLiteral("Reglement.DateE"), QStringLiteral("Reglement.Libelle"),
        QStringLiteral("Reglement.MontantDev"), QStringLiteral("Reglement.MontantPointe"), QStringLiteral("Reglement.NumRgl"),
        QStringLiteral("Echeance.DateP"), QStringLiteral("Echeance.Libelle"), QStringLiteral("Echeance.MontantDev"),
        QStringLiteral("Echeance.MontantRglDev"), QStringLiteral("Echeance.MontantInteret"), QStringLiteral("Echeance.ProvApp"),
        QStringLiteral("Echeance.NumEch") };
    business::DeclareListIndexes();
    const QString root = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
    QString error;
    auto structure = dao::StructureReader::readFiles({ root + "Vestrel.struct", root + "fragments/Vestrel-business.struct" }, &error);
    ASSERT_TRUE(structure) << error.toStdString();
    QTemporaryDir dir;
    dao::Workspace ws;
    std::shared_ptr<dao::Database> db = dao::StructureBuilder::create(ws, dir.filePath("Vestrel.mdb"), *structure);
    core::dataAccessSettings().workspace = &ws;
    core::dataAccessSettings().companyDatabase = db;
    lists::CreateViewTables(*db);
    business::RegisterLookupListDefinitions();
    int served = 0;
    for (const char* code : { "LRGLC", "LRGLF", "LECHC", "LECHF" }) {
        ASSERT_TRUE(lists::OpenListByCode(nullptr, QString::fromLatin1(code)));
        lists::frmQELListe* list = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<lists::frmQELListe*>(w); found && found->GetType() == QLatin1String(code))
                list = found;
        ASSERT_TRUE(list) << code;
        for (int i = 0; i < 20 && list->IdVue() < 0; ++i)
            QTest::qWait(10);
        for (int column = 0; column < int(list->columns().size()); ++column) {
            const lists::ListColumn c = list->columns()[size_t(column)];
            if (c.calculated)
                continue;
            const QString field = QString(c.expression).remove(u'[').remove(u']');
            for (const int order : { 21, 20 }) {
                SCOPED_TRACE(std::string(code) + " " + field.toStdString() + (order == 20 ? " DESC" : ""));
                fotest::StatementTrace trace(db->connection().handle());
                list->ModifOrderBy(order, column);
                trace.stop();
                QStringList sorted;
                int selects = 0;
                for (const QString& run : trace.order)
                    if (run.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)
                        && run.contains(QLatin1String("ORDER BY"), Qt::CaseInsensitive)) {
                        ++selects;
                        sorted << sorts(db->connection().handle(), run);
                    }
                EXPECT_GE(selects, 1) << list->GetRequete().toStdString();
                EXPECT_EQ(!sorted.isEmpty(), sortedWhole.contains(field, Qt::CaseInsensitive))
                    << list->GetRequete().toStdString() << "\n" << trace.order.join(u'\n').toStdString();
                served += sorted.isEmpty();
            }
        }
        list->close();
        QApplication::processEvents();
    }
    EXPECT_EQ(served, 2 * (5 + 5 + 6 + 6));
    core::dataAccessSettings().companyDatabase.reset();
    core::dataAccessSettings().workspace = nullptr;
}
