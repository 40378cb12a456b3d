// The rows of a list: those an export visits (every row of the view, or the marked ones, whatever
// the view selects) and those a filter keeps.
#include "ListTestSupport.h"
#include "core/stations/StationState.h"
#include "lists/ui/ListOutput.h"
#include "lists/ui/frmListeFiltre.h"
#include "lists/ui/frmQELListe.h"
#include "platform/dao/Connection.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace fo::lists;
using fo::vb::Variant;

namespace {

class ListRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        fo::core::stationState().computerIdentifier = QStringLiteral("POSTE-A");
        fo::forms::ModalAnswers::setAnswersRequired(true);
        const QString table = company.db->sqlTable(QStringLiteral("Echeance")).qualified();
        company.db->connection().exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
                           "INSERT INTO %1 (Tiers, DateEch, Montant, Libelle) SELECT 'C' || i, 45292 + i, "
                           "i * 1.25, 'L' || (100 + i) FROM n")
                .arg(table));
    }
    void TearDown() override
    {
        list.reset();
        EXPECT_EQ(0, fo::forms::ModalAnswers::unanswered());
        fo::forms::ModalAnswers::setAnswersRequired(false);
        fo::forms::ModalAnswers::clear();
    }
    void open(const QString& sql, const QString& table = QStringLiteral("Echeance"))
    {
        list = std::make_unique<frmQELListe>();
        // The test drives the ticks: the real timer, firing during its event processing on a slow
        // machine, would tick beside them.
        list->timer().blockSignals(true);
        list->Init(QStringLiteral("LECHC"), QString(), table, sql,
            QStringLiteral("1,&Fermer,Ech,27"), nullptr, true, false, false, QString(), QString(), 0,
            QStringLiteral("frmMenu"), QStringLiteral("ClsEch"));
        list->resize(600, 400);
        list->show();
        for (int i = 0; i < 5 && list->IdVue() < 0; ++i)
            QApplication::processEvents();
        list->timer().stop();
    }
    // The first column of each exported row, as text.
    QStringList exported()
    {
        QStringList out;
        for (const auto& row : CollectExportTable(*list).rows)
            out << (row.empty() ? QStringLiteral("?") : row.front().toString());
        return out;
    }

    liststest::CompanyDatabase company;
    std::unique_ptr<frmQELListe> list;
};

// A view need not show the table's key: its rows are exported all the same, marked or not.
TEST_F(ListRows, AViewWithoutTheKeyExportsItsRows)
{
    open(QStringLiteral("SELECT Libelle, Montant FROM Echeance ORDER BY Libelle"));
    ASSERT_EQ(10, list->NbrTotal());
    const QStringList all = exported();
    ASSERT_EQ(10, all.size());
    EXPECT_EQ(QStringLiteral("L101"), all.first());
    EXPECT_EQ(QStringLiteral("L110"), all.last());

    list->Positionne(2, 2);
    list->Selectionne(false);
    list->Positionne(5, 2);
    list->Selectionne(false);
    EXPECT_EQ((QStringList { QStringLiteral("L103"), QStringLiteral("L106") }), exported());
}

// A customer with two due dates above the bound is still one customer of the list, and its
// totals count it once.
TEST_F(ListRows, AFilterOnTheRowsOfARelatedTableKeepsEachRowOnce)
{
    company.db->Execute(QStringLiteral("INSERT INTO Client (Code, Nom) VALUES ('C2', 'Deux')"));
    company.db->Execute(QStringLiteral("INSERT INTO Client (Code, Nom) VALUES ('C7', 'Sept')"));
    company.db->Execute(QStringLiteral("INSERT INTO Client (Code, Nom) VALUES ('C9', 'Neuf')"));
    company.db->Execute(QStringLiteral("INSERT INTO Echeance (Tiers, Montant) VALUES ('C7', 500)"));
    open(QStringLiteral("SELECT Code, Nom FROM Client ORDER BY Code"), QStringLiteral("Client"));
    ASSERT_EQ(3, list->NbrTotal());
    const struct {
        const char* relation;
        const char* value;
        QStringList codes;
    } cases[] = {
        // C7 has two due dates above 5 (8,75 and 500), C9 one (11,25), C2 none.
        { ">", "5", { "C7", "C9" } },
        { "Entre", "8;600", { "C7", "C9" } },
        { "Dans", "2,5;500", { "C2", "C7" } },
        { "<", "0", {} },
    };
    for (const auto& c : cases) {
        const std::vector<SelectionCriterion> criteria { { QStringLiteral("[Echeance].[Montant]"),
            QString::fromUtf8(c.relation), QString::fromUtf8(c.value) } };
        list->TraiteFiltre(&criteria);
        EXPECT_EQ(c.codes, exported()) << c.relation << " " << c.value;
    }
    // Two criteria on the related table hold for one and the same due date.
    const std::vector<SelectionCriterion> both { { QStringLiteral("[Echeance].[Montant]"), QStringLiteral(">"),
                                                     QStringLiteral("100") },
        { QStringLiteral("[Echeance].[Libelle]"), QStringLiteral("Comme"), QStringLiteral("L107") } };
    list->TraiteFiltre(&both);
    EXPECT_EQ(QStringList(), exported());
}

// A value its field cannot hold is refused where it is typed, as the report filters refuse it:
// compared as text, "Montant <= 1O" kept every amount, those above 10 included.
TEST_F(ListRows, TheListsFilterRefusesAValueItsFieldCannotHold)
{
    QStringList messages;
    fo::forms::ModalAnswers::setHandler([&messages](QWidget* w) {
        QStringList parts;
        for (QLabel* l : w->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                parts << l->text();
        messages << parts.join(QLatin1Char('|'));
        return fo::forms::ModalAnswer::position(1).apply(w);
    });
    frmListeFiltre window;
    window.Db = company.db;
    window.NomTable = QStringLiteral("Echeance");
    window.SetValeurs({ { QStringLiteral("[Echeance].[DateEch]"), QStringLiteral(">="), QStringLiteral("01/01/2024") },
        { QStringLiteral("[Echeance].[Montant]"), QStringLiteral("<="), QStringLiteral("1O") } });
    window.show();
    window.Bouton[0]->click();
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(1, messages.size());
    EXPECT_TRUE(messages[0].contains(QStringLiteral("numérique"))) << messages[0].toStdString();
    EXPECT_TRUE(window.txtFiltre[5]->text().isEmpty());

    window.txtFiltre[5]->setText(QStringLiteral("10"));
    window.Bouton[0]->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(1, messages.size());
    ASSERT_EQ(2u, window.GetValeurs().size());
    open(QStringLiteral("SELECT Libelle, Montant FROM Echeance ORDER BY Libelle"));
    const std::vector<SelectionCriterion> criteria = window.GetValeurs();
    list->TraiteFiltre(&criteria);
    EXPECT_EQ(8, int(exported().size()));
}

} // namespace
