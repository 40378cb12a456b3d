// Dates past 2029 through every kind of date field: typed, shown and read back, picked in the
// calendar, F4, a period's formula, a grid's sort and the purge's criteria. The fields show two
// digits of the year; none of them may give a date back in another century.
#include "admin/purge/Purge.h"
#include "admin/ui/frmPurge.h"
#include "app/startup/StartupServices.h"
#include "business/CompanyCalendar.h"
#include "business/DatePeriods.h"
#include "business/ui/BusinessInstall.h"
#include "business/ui/PeriodFields.h"
#include "business/ui/frmCalendrier.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"

#include "../grid/GridTestSupport.h"
#include "../receivables/ReceivablesFixture.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace fo::business;
using fo::vb::Variant;

namespace {

const QDate Today(2026, 12, 15);
const QDate Dates[] = { QDate(1999, 6, 15), QDate(2029, 12, 31), QDate(2030, 1, 31), QDate(2031, 1, 15),
    QDate(2032, 2, 29), QDate(2040, 7, 1) };

Variant dateValue(const QDate& d) { return Variant(fo::vb::fromQDate(d)); }

QDate dateOf(const Variant& v) { return v.isDate() ? fo::vb::toQDate(v.dateValue()) : QDate(); }

QString sqlDate(const QDate& d) { return QLatin1Char('#') + d.toString(QStringLiteral("MM/dd/yyyy")) + QLatin1Char('#'); }

class DateCenturyTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fo::vb::FakeClock clock { QDateTime(Today, QTime(9, 0)) };
    fo::vb::ScopedClock scopedClock { clock };
    fotest::ReceivablesDatabase data { dir.path(), true };
    fo::app::StartupServices services;
    QWidget window;

    void SetUp() override
    {
        QString error;
        auto date = fo::dao::StructureReader::readFiles({ QStringLiteral(FO_SOURCE_DIR "/data/structure/Date.struct") }, &error);
        ASSERT_TRUE(date) << error.toStdString();
        const QString folder = dir.filePath(QStringLiteral("data/"));
        QDir().mkpath(folder + QStringLiteral("CO1"));
        fo::dao::StructureBuilder::create(data.ws, folder + QStringLiteral("Date.mdb"), *date)->Close();
        InstallBusinessWindows(services);
        ASSERT_TRUE(companyCalendar().Ouvre(folder + QStringLiteral("CO1/"), folder));
        companyPeriodStore().EnsurePeriodTable();
        window.show();
    }
    void TearDown() override
    {
        CloseCalendarWindow();
        companyCalendar().Ferme();
        fo::forms::StdSais::setDatePicker({});
        QCoreApplication::processEvents();
    }
    fo::forms::StdSais* dateField(const char* format = "D JMA")
    {
        auto* f = new fo::forms::StdSais(&window);
        f->setTypeChamp(2);
        f->setParam(QString::fromLatin1(format));
        f->show();
        return f;
    }
};

} // namespace

TEST_F(DateCenturyTest, EveryDateFieldKindKeepsTheCentury)
{
    int period = 0;
    for (const QDate& d : Dates) {
        SCOPED_TRACE(d.toString(Qt::ISODate).toStdString());

        // Entry format: shown then read back, typed with two digits, a month field.
        fo::forms::StdSais* field = dateField();
        field->setValue(dateValue(d));
        EXPECT_EQ(field->text(), d.toString(QStringLiteral("dd/MM/yy")));
        EXPECT_EQ(dateOf(field->value()), d);
        field->setText(d.toString(QStringLiteral("dd/MM/yy")));
        EXPECT_EQ(dateOf(field->value()), d) << "typed";
        fo::forms::StdSais* month = dateField("D MA");
        month->setValue(dateValue(d));
        EXPECT_EQ(dateOf(month->value()), QDate(d.year(), d.month(), 1));

        // Calendar pick: the day clicked comes back whole.
        fo::forms::StdSais* picked = dateField();
        picked->setFocus();
        frmCalendrier* calendar = PopupCalendrier(&window, picked);
        ASSERT_NE(calendar, nullptr);
        calendar->clickDay(d, false);
        EXPECT_EQ(dateOf(picked->value()), d) << "picked";
        CloseCalendarWindow();

        // F4 on a field holding the date: the calendar opens on it and leaves it as it was.
        field->setValue(dateValue(d));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F4);
        calendar = openCalendarWindow();
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(calendar->shownDate(), d);
        QTest::keyClick(calendar, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(dateOf(field->value()), d) << "after F4";
        CloseCalendarWindow();

        // A period's formula reaching the date from today, and its SQL condition.
        const qint64 days = Today.daysTo(d);
        const QString name = QStringLiteral("P%1").arg(++period);
        companyPeriodStore().add(QStringLiteral("DATEJMA"), name,
            (days < 0 ? QStringLiteral("-%1 JOURS") : QStringLiteral("+%1 JOURS")).arg(std::abs(days)));
        fo::forms::StdSais* from = dateField();
        fo::forms::StdSais* to = dateField();
        auto* periodName = new fo::forms::StdSais(&window);
        periodName->setText(name);
        RegisterPeriodFields(QStringLiteral("DATEJMA"), from, to, periodName);
        const QDate start = std::min(d, Today), end = std::max(d, Today);
        EXPECT_EQ(dateOf(from->value()), start);
        EXPECT_EQ(dateOf(to->value()), end);
        EXPECT_EQ(PeriodSqlClause(from, to, QStringLiteral("Echeance"), QStringLiteral("DateE")),
            QStringLiteral("(Echeance.DateE between %1 AND %2)").arg(sqlDate(start), sqlDate(end)));

        // The purge's criteria: the period of that one day finds the due date of that day.
        const qint32 due = data.addDueDate(QStringLiteral("CLI1"), fotest::cur("10"), name);
        data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = %1 WHERE NumEch = %2").arg(sqlDate(d)).arg(due));
        auto* purge = new fo::admin::frmPurge;
        purge->saisie[0]->setValue(dateValue(d));
        purge->saisie[1]->setText(d.toString(QStringLiteral("dd/MM/yy")));
        const fo::admin::PurgeCriteria criteria = purge->criteria();
        EXPECT_EQ(criteria.periodSql, QStringLiteral("(Echeance.DateE = %1)").arg(sqlDate(d)));
        QList<qint32> found;
        for (const fo::admin::PurgeRow& row : fo::admin::SelectPurgeRows(*data.db, criteria).rows)
            found << row.num;
        EXPECT_EQ(found, QList<qint32> { due });
        purge->close();
    }
}

// A grid sorted by a date column, its dates written as the screens write them ("dd/mm/yy").
TEST_F(DateCenturyTest, AGridSortsDatesPast2029AfterTheOthers)
{
    gridtest::RecordingHost host;
    fo::grid::Scroll grid;
    host.grid = &grid;
    host.columns = { { "Tag", { 1, fo::grid::entrytype::Text, "20", fo::grid::colstyle::Editable } },
        { "Dt", { 2, fo::grid::entrytype::Date, "JMA", fo::grid::colstyle::Editable } } };
    grid.setHost(&host);
    grid.setStyle(fo::grid::gridstyle::Memory);
    grid.setMaxligne(1000);
    grid.setListeColOrigine(QStringLiteral("Tag@40//Dt@60//"));
    grid.FinParam(true);
    QList<QDate> shuffled = { Dates[5], Dates[2], QDate(2025, 3, 1), Dates[0], Dates[4], Dates[1], Dates[3] };
    for (int lines : { int(shuffled.size()), 45 }) { // in memory, and through the sort table
        SCOPED_TRACE(lines);
        grid.EffaceDonnee();
        for (int i = 0; i < lines; ++i) {
            const QDate d = shuffled[i % shuffled.size()];
            grid.setDonneeL(i + 1, QStringLiteral("Tag"), d.toString(Qt::ISODate));
            grid.setDonneeL(i + 1, QStringLiteral("Dt"), d.toString(QStringLiteral("dd/MM/yy")));
        }
        grid.TriScroll(grid.GetNumCol(QStringLiteral("Dt")), 0);
        QStringList order;
        for (int i = 1; i <= grid.CurMaxLigne(); ++i)
            order << grid.DonneeL(i, QStringLiteral("Tag")).toString();
        QStringList sorted = order;
        sorted.sort();
        EXPECT_EQ(order, sorted);
    }
}

// A date outside the hundred years a two-digit year can stand for today keeps its century through
// every field that shows it, as long as the user does not type it again.
TEST_F(DateCenturyTest, AStoredDateKeepsItsCenturyUntilTheUserRetypesIt)
{
    const QDate early(1950, 6, 15), late(2090, 3, 31);
    fo::forms::StdSais* from = dateField();
    fo::forms::StdSais* to = dateField();
    from->setValue(dateValue(early));
    to->setValue(dateValue(late));
    EXPECT_EQ(dateOf(from->value()), early);
    EXPECT_EQ(dateOf(to->value()), late);
    EXPECT_EQ(PeriodSqlClause(to, from, QStringLiteral("Echeance"), QStringLiteral("DateE")),
        QStringLiteral("(Echeance.DateE between #06/15/1950# AND #03/31/2090#)"));
    EXPECT_EQ(dateOf(to->value()), early) << "the swapped dates are written back whole";
    EXPECT_EQ(dateOf(from->value()), late);

    from->setFocus();
    QTest::keyClick(from, Qt::Key_F4);
    ASSERT_NE(openCalendarWindow(), nullptr);
    EXPECT_EQ(openCalendarWindow()->shownDate(), late);
    QTest::keyClick(openCalendarWindow(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(dateOf(from->value()), late) << "after F4";

    auto* purge = new fo::admin::frmPurge;
    purge->saisie[0]->setValue(dateValue(early));
    purge->saisie[1]->setValue(dateValue(late));
    EXPECT_EQ(purge->criteria().periodSql, QStringLiteral("(Echeance.DateE between #06/15/1950# AND #03/31/2090#)"));
    purge->close();

    // Another date typed: its two digits are read in today's window.
    from->setText(QStringLiteral("30/03/90"));
    EXPECT_EQ(dateOf(from->value()), QDate(1990, 3, 30));
}
