// The first list a user opens after the start, on a company of some thousands of payments: its
// first screen reads one screen and the batch around it from its statement, not the list.
#include "MenuLists.h"
#include "RunningProgram.h"

#include "platform/dao/Workspace.h"

#include <QApplication>
#include <QTest>

namespace {

class FirstListReadTest : public fotest::RunningProgram {
protected:
    static void SetUpTestSuite()
    {
        RunningProgram::SetUpTestSuite();
        if (!error.isEmpty())
            return;
        fo::dao::Workspace ws;
        auto db = ws.OpenDatabase(data + "DEMO/Vestrel.mdb");
        // Customer and supplier payments over some months, ahead of the demo's own in the list's
        // order and after them.
        db->connection().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                             "INSERT INTO %2 (TypeTiers, Code, DateR, ModeP, MontantDev, Libelle) "
                                             "SELECT CASE i % 4 WHEN 0 THEN 'F' ELSE 'C' END, 'T' || (i % 50), "
                                             "30000 + (i % 700), 'C', (i % 10000) / 100.0, 'Règlement ' || i FROM n")
                                  .arg(kPayments)
                                  .arg(db->sqlTable(QStringLiteral("Reglement")).qualified()));
        db->Close();
        ws.Close();
    }
    static constexpr int kPayments = 5000;
};

// The list painted and settled (its view stored), as the user sees it before any key.
fo::lists::frmQELListe* shownList(fo::app::frmMenu& menu, const fotest::MenuList& item)
{
    menu.RunItem(item.menu, item.index);
    fo::lists::frmQELListe* list = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* w : fo::core::loadedWindows())
                if (auto* found = qobject_cast<fo::lists::frmQELListe*>(w); found && !found->isHidden())
                    list = found;
            return list && !list->page().isNull();
        },
        5000);
    QApplication::processEvents();
    return list;
}

TEST_F(FirstListReadTest, TheFirstScreenOfEachMenuListReadsOneScreenAndItsBatch)
{
    struct Read {
        const char* name;
        qint64 rows;
    };
    std::vector<Read> reads;
    run([&](fo::app::frmMenu& menu) {
        for (const fotest::MenuList& item : fotest::MenuLists) {
            const qint64 before = fo::dao::Recordset::QueryRowsStepped();
            fo::lists::frmQELListe* list = shownList(menu, item);
            ASSERT_TRUE(list) << item.name;
            reads.push_back({ item.name, fo::dao::Recordset::QueryRowsStepped() - before });
            list->close();
            QApplication::processEvents();
        }
    });
    ASSERT_EQ(std::size(fotest::MenuLists), reads.size());
    for (const Read& r : reads) {
        // A screen is some forty rows; the recordset reads fifty at first, and as far again past them.
        EXPECT_LE(r.rows, 150) << r.name;
    }
}

} // namespace
