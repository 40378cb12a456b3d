// The first list of a type whose view row another station stored between its first page and its
// own store: that row becomes the view, and what the user changed in between must fit it. Also
// the cells of the default amount and date formats, which must read as the general formatting.
#include "FirstScreenWatch.h"
#include "ListTestSupport.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "lists/ListFormat.h"
#include "lists/ui/frmPopupMenu.h"
#include "lists/ui/frmQELListe.h"
#include "platform/dao/Connection.h"
#include "platform/dao/TableDef.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Format.h"
#include "platform/vb/Regional.h"
#include "platform/vb/RuntimeError.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>

using namespace fo::lists;
using fo::vb::Variant;

namespace {

class SilentOwner : public fo::core::ListOwner {
public:
    void FromQELListe(fo::core::ListWindow&, const QString&, int) override { }
};


class FirstViewMeanwhileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fo::core::stationState().computerIdentifier = QStringLiteral("POSTE-A");
        fo::core::programState().debug = false;
        fo::forms::ModalAnswers::setAnswersRequired(true);
        const QString table = company.db->sqlTable(QStringLiteral("Echeance")).qualified();
        company.db->connection().exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
                           "INSERT INTO %1 (Tiers, DateEch, Montant, Libelle) SELECT 'C' || (i % 7), 45292 + i, "
                           "i * 1.25, 'L' || i FROM n")
                .arg(table));
    }
    void TearDown() override
    {
        EXPECT_EQ(0, fo::forms::ModalAnswers::unanswered());
        fo::forms::ModalAnswers::setAnswersRequired(false);
        fo::forms::ModalAnswers::clear();
    }
    void open(const QString& sql)
    {
        list = std::make_unique<frmQELListe>();
        list->Init(QStringLiteral("LECHC"), QString(), QStringLiteral("Echeance"), sql,
            QStringLiteral("1,&Fermer,Ech,27;0,&Valider,F2,113"), &owner, true, false, false, QString(), QString(), 0,
            QStringLiteral("frmMenu"), QStringLiteral("ClsEch"), false, Variant(), false, false, 0, false, false);
        list->resize(600, 400);
        list->show();
        for (int i = 0; i < 5 && list->IdVue() < 0; ++i)
            QApplication::processEvents();
        list->timer().stop();
    }
    // Another station's built-in row for the type, stored while the first page is on the screen.
    void theirRow(const QString& sql, bool modifiable, const QString& titles)
    {
        company.db->Execute(QStringLiteral("INSERT INTO SysVues (TypeVue, [Table], Nom, Sql, Modifiable, [Défaut], "
                                           "Titres) VALUES ('LECHC', 'Echeance', '', '%1', %2, True, '%3')")
                .arg(sql, modifiable ? QStringLiteral("True") : QStringLiteral("False"), titles));
    }
    QString stored(const char* field)
    {
        auto views = company.db->OpenRecordset(QStringLiteral("SELECT * FROM SysVues"));
        return views->isEOF() ? QStringLiteral("no row") : views->value(QString::fromUtf8(field)).toString();
    }

    liststest::CompanyDatabase company;
    SilentOwner owner;
    std::unique_ptr<frmQELListe> list;
};

const QString ours = QStringLiteral("SELECT NumEch, Tiers, Montant FROM Echeance ORDER BY NumEch");

// Their row runs another statement: the user's columns and their titles go into it together, or
// the next list shows the amounts under the title of the customers.
TEST_F(FirstViewMeanwhileTest, TheUsersColumnsGoIntoTheirRowWithTheirStatement)
{
    const QString theirs = QStringLiteral("SELECT NumEch, Montant FROM Echeance ORDER BY NumEch");
    {
        liststest::FirstScreenWatch watch([&] {
            theirRow(theirs, true, QStringLiteral("N°\tCombien\t"));
            list->optionCommand(frmPopupMenu::PresFixed, 0);
        });
        open(ours);
    }
    EXPECT_EQ(1, list->fixedColumns());
    list->close();
    list.reset();
    EXPECT_EQ(ours, stored("Sql"));
    open(ours);
    ASSERT_EQ(size_t(3), list->columns().size());
    EXPECT_EQ(QStringLiteral("Tiers"), list->columns()[1].title);
    EXPECT_EQ(QStringLiteral("Montant"), list->columns()[2].title);
    EXPECT_EQ(1, list->fixedColumns());
}

// Their row runs our statement: what the user left alone stays as they stored it (titles, widths),
// only the user's change (a fixed column) goes in; the list's made-up look never replaces theirs.
TEST_F(FirstViewMeanwhileTest, OnlyTheUsersChangeGoesIntoTheirRow)
{
    {
        liststest::FirstScreenWatch watch([&] {
            company.db->Execute(QStringLiteral("INSERT INTO SysVues (TypeVue, [Table], Nom, Sql, Modifiable, "
                                               "[Défaut], Largeurs, Titres) VALUES ('LECHC', 'Echeance', '', '")
                + ours + QStringLiteral("', True, True, '40\t50\t60\t', 'N°\tQui\tCombien\t')"));
            list->optionCommand(frmPopupMenu::PresFixed, 0);
        });
        open(ours);
    }
    list->close();
    EXPECT_EQ(QStringLiteral("N°\tQui\tCombien\t"), stored("Titres"));
    EXPECT_EQ(QStringLiteral("40\t50\t60\t"), stored("Largeurs"));
    EXPECT_EQ(QStringLiteral("1"), stored("ColFixe"));
    EXPECT_EQ(ours, stored("Sql"));
}

// Only sorted before the store, a fixed column after it: the sort kept the screen, their titles
// and widths stay in their row all the same.
TEST_F(FirstViewMeanwhileTest, AChangeAfterAKeptSortLeavesTheirTitles)
{
    {
        liststest::FirstScreenWatch watch([&] {
            theirRow(ours, true, QStringLiteral("N°\tQui\tCombien\t"));
            list->ModifOrderBy(20, 1);
        });
        open(ours);
    }
    EXPECT_EQ(1, list->IdVue());
    list->optionCommand(frmPopupMenu::PresFixed, 0);
    list->close();
    EXPECT_EQ(QStringLiteral("N°\tQui\tCombien\t"), stored("Titres"));
    EXPECT_EQ(QStringLiteral("1"), stored("ColFixe"));

    // Their row runs another statement: the change after the kept sort stores ours with it.
    list.reset();
    company.db->Execute(QStringLiteral("DELETE FROM SysVues"));
    {
        liststest::FirstScreenWatch watch([&] {
            theirRow(QStringLiteral("SELECT NumEch, Montant FROM Echeance"), true, QStringLiteral("N°\tCombien\t"));
            list->ModifOrderBy(20, 1);
        });
        open(ours);
    }
    list->optionCommand(frmPopupMenu::PresFixed, 0);
    list->close();
    list.reset();
    open(ours);
    ASSERT_EQ(size_t(3), list->columns().size());
    EXPECT_EQ(QStringLiteral("Montant"), list->columns()[2].title);
}

// Their row is not modifiable: the list that kept the user's screen follows it from then on.
TEST_F(FirstViewMeanwhileTest, TheirRowsModifiableFlagRulesTheKeptScreen)
{
    {
        liststest::FirstScreenWatch watch([&] {
            theirRow(ours, false, QStringLiteral("N°\tQui\tCombien\t"));
            list->optionCommand(frmPopupMenu::PresFixed, 0);
        });
        open(ours);
    }
    EXPECT_EQ(1, list->IdVue());
    EXPECT_EQ(1, list->fixedColumns());
    EXPECT_FALSE(list->viewModifiable());
}

// Closed, then deleted, with the store still queued: the change goes into their row at the close
// and the queued call finds no window.
TEST_F(FirstViewMeanwhileTest, ClosedAndDeletedBeforeTheQueuedStore)
{
    {
        liststest::FirstScreenWatch watch([&] {
            theirRow(ours, true, QStringLiteral("N°\tQui\tCombien\t"));
            list->optionCommand(frmPopupMenu::PresFixed, 0);
            // The user's close, already waiting when the list queues its store.
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    list->close();
                    list.reset();
                },
                Qt::QueuedConnection);
        });
        list = std::make_unique<frmQELListe>();
        list->Init(QStringLiteral("LECHC"), QString(), QStringLiteral("Echeance"), ours,
            QStringLiteral("1,&Fermer,Ech,27"), &owner, true, false, false, QString(), QString(), 0,
            QStringLiteral("frmMenu"), QStringLiteral("ClsEch"), false, Variant(), false, false, 0, false, false);
        list->show();
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
    }
    EXPECT_FALSE(list);
    EXPECT_EQ(QStringLiteral("1"), stored("ColFixe"));
    EXPECT_EQ(QStringLiteral("N°\tQui\tCombien\t"), stored("Titres"));
}

// Two lists of the type opened together on this station: one row, the second list's view.
TEST_F(FirstViewMeanwhileTest, TwoFirstListsOfATypeShareOneRow)
{
    auto second = std::make_unique<frmQELListe>();
    second->Init(QStringLiteral("LECHC"), QString(), QStringLiteral("Echeance"), ours,
        QStringLiteral("1,&Fermer,Ech,27"), &owner, true, false, false, QString(), QString(), 0,
        QStringLiteral("frmMenu"), QStringLiteral("ClsEch"), false, Variant(), false, false, 0, false, false);
    second->show();
    open(ours);
    for (int i = 0; i < 5 && second->IdVue() < 0; ++i)
        QApplication::processEvents();
    auto views = company.db->OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM SysVues"));
    EXPECT_EQ(1, int(views->value(0).toLong()));
    EXPECT_EQ(1, list->IdVue());
    EXPECT_EQ(1, second->IdVue());
    second->optionCommand(frmPopupMenu::PresFixed, 0);
    second->close();
    list->close();
    EXPECT_EQ(QStringLiteral("1"), stored("ColFixe"));
}

// Values and formats next to the default ones: the direct writing takes only its own case and
// reads as the general formatting in every other.
TEST(ListFormatDefaults, LookalikesAndOddValuesReadAsTheGeneralFormatWritesThem)
{
    using fo::vb::Currency;
    using fo::vb::Regional;
    const Regional french = Regional::current();
    Regional dotted = french;
    dotted.thousandsSeparator = QLatin1Char('.');
    dotted.decimalSeparator = QLatin1Char(',');
    dotted.dateSeparator = QLatin1Char('.');
    const std::vector<Variant> amounts { Variant(Currency::fromRaw(-50)), Variant(Currency::fromRaw(-12345678950)),
        Variant(Currency::fromRaw(INT64_MAX)), Variant(Currency::fromRaw(INT64_MIN)), Variant(-0.005), Variant(1e15),
        Variant(1e17), Variant(QStringLiteral("abc")), Variant(QStringLiteral("12,5")), Variant(2.675),
        Variant(fo::vb::Date(45292.5)) };
    const std::vector<Variant> dates { Variant(fo::vb::Date(0)), Variant(fo::vb::Date(10958)),
        Variant(fo::vb::Date(47484)), Variant(fo::vb::Date(-36522.25)), Variant(fo::vb::Date(45292.9999999)),
        Variant(45292.5), Variant(QStringLiteral("01/02/29")), Variant(QStringLiteral("xyz")) };
    // What the general path writes: the value taken as the column's type, a refusal shown raw.
    const auto general = [](const Variant& v, int type, const char* format) {
        try {
            Variant typed = v;
            if (type == fo::dao::dbCurrency && !v.isString())
                typed = Variant(fo::vb::CCur(v));
            else if (type == fo::dao::dbDate && !v.isDate() && v.isNumeric())
                typed = Variant(fo::vb::CDate(v));
            return fo::vb::Format(typed, QString::fromUtf8(format));
        } catch (const fo::vb::RuntimeError&) {
            return fo::vb::CStr(v);
        }
    };
    for (const Regional& r : { french, dotted }) {
        Regional::setCurrent(r);
        for (const char* format : { "#,##0.00", "#,##0.00 €", "#,##0.000", "# ##0.00", "#,##0.00;(#,##0.00)" })
            for (const Variant& v : amounts)
                EXPECT_EQ(general(v, fo::dao::dbCurrency, format),
                    FormatListValue(v, fo::dao::dbCurrency, QString::fromUtf8(format)))
                    << format << " " << fo::vb::CStr(v).toStdString();
        for (const char* format : { "dd/mm/yy", "dd/mm/yyyy", "dd/mm/yy hh:nn", "d/m/yy", "dd-mm-yy" })
            for (const Variant& v : dates)
                EXPECT_EQ(general(v, fo::dao::dbDate, format),
                    FormatListValue(v, fo::dao::dbDate, QString::fromUtf8(format)))
                    << format << " " << fo::vb::CStr(v).toStdString();
    }
    Regional::setCurrent(french);
    EXPECT_EQ(QString(), FormatListValue(Variant::null(), fo::dao::dbCurrency, {}));
    EXPECT_EQ(QString(), FormatListValue(Variant(), fo::dao::dbDate, {}));
}

} // namespace
