// The calendar window, the usual-bank card, the journal window and the period list on the
// offscreen platform; modal questions are answered through the forms layer's hook.
#include "app/startup/StartupServices.h"
#include "business/ClsGroupe.h"
#include "business/ClsJournal.h"
#include "business/CompanyCalendar.h"
#include "business/DatePeriods.h"
#include "business/RecordServices.h"
#include "business/ui/BusinessInstall.h"
#include "business/ui/FrmFiches.h"
#include "business/ui/FrmPeriode.h"
#include "business/ui/PeriodFields.h"
#include "business/ui/frmCalendrier.h"
#include "business/ui/frmjournal.h"
#include "core/data/DataAccess.h"
#include "core/state/ProgramState.h"
#include "core/ui/MessageEnvironment.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace fo::business;
using fo::vb::Variant;

namespace {

// Each test gets a temporary data folder with one company, CO1. The company database is built from
// only four tables of the structure files, next to a Date.mdb in the data folder. The record
// services read this fixture's members, and the clock stands still at 15 March 2002, 10:00.
class BusinessWindowsTest : public ::testing::Test {
protected:
    // Owns the data/ folder and everything built under it, so nothing is left behind once the
    // fixture goes.
    QTemporaryDir root;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
    fo::app::StartupServices services;
    // Answers recordServices().getPref. A test fills in account numbers such as CMPTBP before it
    // builds a window that reads them.
    QMap<QString, QString> prefs;
    // Runs after every yield of the business code. This lets a test drive a modal card from inside
    // that card's own event loop, as the usual-bank test does.
    std::function<void()> onYield;
    // The fixed "today": every expected date such as "15/03/02", the fiscal year 2002 or the
    // previous month February 2002 follows from it.
    fo::vb::FakeClock clock { QDateTime(QDate(2002, 3, 15), QTime(10, 0)) };
    // Keeps the fake clock installed for as long as the pointer lives, which is the whole test.
    std::unique_ptr<fo::vb::ScopedClock> scopedClock;
    // Counted through the message environment's beep hook, so a refused move in the period list
    // shows up as a number.
    int beeps = 0;

    void SetUp() override
    {
        // Installed first, so everything built during SetUp already sees 15 March 2002.
        scopedClock = std::make_unique<fo::vb::ScopedClock>(clock);
        const QString structures = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
        QString error;
        auto s = fo::dao::StructureReader::readFiles({ structures + "Vestrel.struct",
                                                         structures + "fragments/Vestrel-business.struct",
                                                         structures + "fragments/Vestrel-system.struct" },
            &error);
        // A fatal failure in SetUp skips the test body, so no test runs without its structures.
        ASSERT_TRUE(s) << error.toStdString();
        // Only these four tables are kept. Each one is dereferenced without a check, so each must
        // exist in the files read above.
        fo::dao::Structure lean;
        lean.name = s->name;
        for (const char* table : { "Journaux", "Reglement", "BqUsuelle", "SysSaisie" })
            lean.tables.push_back(*s->table(QString::fromLatin1(table)));
        const QString data = root.filePath(QStringLiteral("data/"));
        // mkpath also creates data/, which the Date.mdb below needs.
        QDir().mkpath(data + QStringLiteral("CO1"));
        db = fo::dao::StructureBuilder::create(ws, data + QStringLiteral("CO1/Vestrel.mdb"), lean);
        auto date = fo::dao::StructureReader::readFiles({ structures + "Date.struct" }, &error);
        // Built and closed at once; it only has to exist in the data folder that
        // companyCalendar().Ouvre receives at the end of SetUp.
        fo::dao::StructureBuilder::create(ws, data + QStringLiteral("Date.mdb"), *date)->Close();
        fo::core::dataAccessSettings().workspace = &ws;
        RecordServices& r = recordServices();
        // Resets every service to its default first, so no hook from an earlier test survives.
        r = {};
        // These lambdas capture this. TearDown resets recordServices() before the fixture is
        // destroyed, so none of them outlives it.
        r.database = [this] { return db; };
        r.getPref = [this](const QString& id) { return prefs.value(id); };
        // Every option is granted and no automation server is reported, so no window is held back
        // by either check.
        r.optionAccess = [](int) { return true; };
        r.automationServer = [] { return false; };
        // Pending events are handled first, so windows are painted and shown before onYield looks
        // for them.
        r.yield = [this] {
            QCoreApplication::processEvents();
            if (onYield)
                onYield();
        };
        InstallBusinessWindows(services);
        fo::core::messageEnvironment().beep = [this] { ++beeps; };
        // The calendar opens on CO1, with the data folder holding the shared Date.mdb; TearDown
        // closes it.
        ASSERT_TRUE(companyCalendar().Ouvre(data + QStringLiteral("CO1/"), data));
    }
    void TearDown() override
    {
        // The calendar window closes before the calendar it shows, and the services are cleared
        // only after that.
        CloseCalendarWindow();
        companyCalendar().Ferme();
        recordServices() = {};
        // Clears the date-picker hook on StdSais, which the calendar test reaches through F4 on a
        // date field.
        fo::forms::StdSais::setDatePicker({});
        fo::core::messageEnvironment().reset();
        fo::core::dataAccessSettings().workspace = nullptr;
        // Windows left open, such as the frmjournal created with new, are only scheduled here; the
        // processEvents below deletes them before the next test.
        for (QWidget* w : QApplication::topLevelWidgets())
            w->deleteLater();
        QCoreApplication::processEvents();
    }
    // Returns the first visible top-level widget of type W, or nullptr. Hidden windows of that
    // type are skipped.
    template <typename W> W* findWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<W*>(w); found && found->isVisible())
                return found;
        return nullptr;
    }
};

TEST_F(BusinessWindowsTest, CalendarPicksAPeriodAndKeepsRestDaysWhicheverWayItCloses)
{
    fo::forms::StdSais from, to;
    from.setTypeChamp(2);
    from.setParam(QStringLiteral("D JMA"));
    to.setTypeChamp(2);
    to.setParam(QStringLiteral("D MA"));
    // Both fields are filled from today: the day field gets "15/03/02" and the month field gets
    // month and year only.
    frmCalendrier* window = PopupCalendrier(nullptr, &from, &to);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(from.text(), QStringLiteral("15/03/02"));
    EXPECT_EQ(to.text(), QStringLiteral("03/02")); // a month field gets "mm/yy"
    // The year list reaches at least 2099, well past the current year.
    EXPECT_TRUE(window->yearItems().contains(QStringLiteral("2030")));
    EXPECT_TRUE(window->yearItems().contains(QStringLiteral("2099")));

    // Shift widens the selection from the start day: Right adds one day (16 March) and Down one
    // week (23 March). The fields keep their first values meanwhile.
    QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(window->selectionStart(), QDate(2002, 3, 15));
    EXPECT_EQ(window->selectionEnd(), QDate(2002, 3, 23));
    EXPECT_EQ(from.text(), QStringLiteral("15/03/02"));
    EXPECT_EQ(to.text(), QStringLiteral("03/02"));

    // 14 July is a fixed legal holiday: it cannot be made a company holiday.
    window->clickDay(QDate(2002, 7, 14), false);
    EXPECT_TRUE(window->menuItemChecked(frmCalendrier::FerieLegal));
    EXPECT_FALSE(window->menuItemEnabled(frmCalendrier::FerieSociete));
    // 15 July is not a fixed holiday, so the company-holiday menu item acts on it.
    window->clickDay(QDate(2002, 7, 15), false);
    window->menuAction(frmCalendrier::FerieSociete);
    EXPECT_TRUE(companyCalendar().EstceUnJourFerieSociete(QDate(2002, 7, 15)));

    {
        // The pushed answer lasts only until the end of this block.
        fo::forms::ScopedModalAnswers answers;
        QString text;
        // Records the title only when the dialog has a child widget, then hides the dialog to end
        // its modal loop.
        fo::forms::ModalAnswers::push(fo::forms::ModalAnswer::action([&](QWidget* w) {
            text = w->findChild<QWidget*>() ? w->windowTitle() : QString();
            w->hide();
        }));
        window->clickDay(QDate(2002, 7, 15), false);
        window->menuAction(frmCalendrier::Informations);
        EXPECT_EQ(text, QStringLiteral("Informations"));
    }

    // Rest days toggled on the headings, then Escape: kept for good.
    window->clickHeading(5);
    window->clickHeading(6);
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(openCalendarWindow(), nullptr);
    companyCalendar().ReloadRestDays();
    EXPECT_TRUE(companyCalendar().restDay(5));
    EXPECT_TRUE(companyCalendar().restDay(6));
}

TEST_F(BusinessWindowsTest, CalendarReminderAndF4OnADateField)
{
    // The host is shown so the field can take focus; F4 is sent to the focused field.
    QWidget host;
    auto* field = new fo::forms::StdSais(&host);
    field->setTypeChamp(2);
    field->setParam(QStringLiteral("D JMA"));
    field->setText(QStringLiteral("01/02/02"));
    host.show();
    field->setFocus();
    // F4 on a date field opens the calendar on that field's date, 1 February 2002.
    QTest::keyClick(field, Qt::Key_F4);
    frmCalendrier* window = openCalendarWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->shownDate(), QDate(2002, 2, 1));
    window->menuAction(frmCalendrier::Alarme);
    ASSERT_EQ(window->panelMode(), frmCalendrier::AlarmPanel);
    window->alarmEditor()->setPlainText(QStringLiteral("Appeler la banque"));
    // Button 1 confirms the alarm panel. The text is stored for the shown date and the panel
    // closes.
    window->Bouton_Click(1);
    EXPECT_EQ(window->panelMode(), frmCalendrier::NoPanel);
    EXPECT_EQ(companyCalendar().alarmText(QDate(2002, 2, 1)), QStringLiteral("Appeler la banque"));
    // Moving a day in the calendar writes the new date back into the field that opened it.
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_EQ(field->text(), QStringLiteral("02/02/02"));

    // At the company's opening the reminders up to today are shown, the latest first.
    companyCalendar().SetAlarm(QDate(2002, 3, 15), QStringLiteral("Clôture du mois"));
    fo::forms::ScopedModalAnswers answers;
    QStringList titles;
    // Each reminder dialog's title is recorded, then it is answered with the button at position 1.
    fo::forms::ModalAnswers::setHandler([&](QWidget* w) {
        titles << w->windowTitle();
        return fo::forms::ModalAnswer::position(1).apply(w);
    });
    AfficheAlarmes();
    EXPECT_EQ(titles, (QStringList { QStringLiteral("Alarme du 15/03/02"), QStringLiteral("Alarme du 01/02/02") }));
}

TEST_F(BusinessWindowsTest, UsualBankCardCreatesSeveralInARow)
{
    ClsGroupe bank;
    ASSERT_TRUE(bank.Init(QStringLiteral("LBQEUSU")));
    int step = 0;
    // Driven from the card's own loop. Step 1 fills and validates the first card, and step 2 quits
    // the empty card that follows, so step must end at 2.
    onYield = [&] {
        FrmFiches* card = findWindow<FrmFiches>();
        if (!card || bank.indexBouton() != -1)
            return;
        ++step;
        if (step == 1) {
            EXPECT_EQ(card->windowTitle(), QStringLiteral("Banques Usuelles [Créer]"));
            // Typed in lower case, yet found below as "CA".
            card->Saisie(0)->setText(QStringLiteral("ca"));
            card->Saisie(1)->setText(QStringLiteral("Crédit Agricole"));
            card->validate();
        } else {
            EXPECT_EQ(card->Saisie(0)->text(), QString()); // a fresh card for the next bank
            card->quit();
        }
    };
    bank.Affiche(nullptr);
    EXPECT_EQ(step, 2);
    EXPECT_EQ(UsualBankName(QStringLiteral("CA")), QStringLiteral("Crédit Agricole"));
}

TEST_F(BusinessWindowsTest, JournalWindowCashBoxAndUsualBankShorthand)
{
    // Cash and bank accounts. A new journal starts on the bank account, 512000.
    prefs[QStringLiteral("CMPTCP")] = QStringLiteral("530000");
    prefs[QStringLiteral("CMPTBP")] = QStringLiteral("512000");
    {
        ClsGroupe bank;
        // The usual bank SG is written straight through ClsGroupe in new mode, before the journal
        // window exists.
        bank.Init(QStringLiteral("LBQEUSU"), QStringLiteral("SG"), RecordClass::ModeNew);
        bank.setVNom(QStringLiteral("Société Générale"));
        ASSERT_EQ(bank.Maj(), MajWritten);
    }
    ClsJournal journal;
    ASSERT_TRUE(journal.Init());
    auto* window = new frmjournal;
    window->SetCls(&journal);
    window->show();
    // The journal is new, so the title reads [Créer].
    window->AfficheDonnees(journal.FlagInit());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Banque, Caisse [Créer]"));
    EXPECT_EQ(window->Saisie(39)->text(), QStringLiteral("512000"));
    EXPECT_EQ(window->Onglet()->count(), 1);

    // Ticking box 30 and calling cashClicked switches to the cash account and disables field 31.
    // Unticking brings the bank account back into the record itself.
    window->Coche(30)->setValue(1);
    window->cashClicked();
    EXPECT_EQ(window->Saisie(39)->text(), QStringLiteral("530000"));
    EXPECT_FALSE(window->Saisie(31)->isEnabled());
    window->Coche(30)->setValue(0);
    window->cashClicked();
    EXPECT_EQ(journal.vCmpt(), QStringLiteral("512000"));

    // "sg" followed by Space expands to the usual bank's name, and the typed space is kept at the
    // end.
    window->Saisie(1)->setFocus();
    window->Saisie(1)->setText(QStringLiteral("sg"));
    QTest::keyClick(window->Saisie(1), Qt::Key_Space);
    EXPECT_EQ(window->Saisie(1)->text(), QStringLiteral("Société Générale "));
    window->close();
}

TEST_F(BusinessWindowsTest, PeriodListFillsTheDatesAndMovesLines)
{
    // Two periods stored under the code DATEJMA: the previous month ("-1 MOIS,C") and the fiscal
    // year ("EXE").
    PeriodStore store = companyPeriodStore();
    store.EnsurePeriodTable();
    store.add(QStringLiteral("DATEJMA"), QStringLiteral("Mois précédent"), QStringLiteral("-1 MOIS,C"));
    store.add(QStringLiteral("DATEJMA"), QStringLiteral("Exercice"), QStringLiteral("EXE"));
    QWidget report;
    auto* from = new fo::forms::StdSais(&report);
    auto* to = new fo::forms::StdSais(&report);
    auto* period = new fo::forms::StdSais(&report);
    for (auto* f : { from, to }) {
        f->setTypeChamp(2);
        f->setParam(QStringLiteral("D JMA"));
    }
    // A period name preset before registering is applied at once: the fiscal year gives 01/01/02
    // to 31/12/02, and the period field becomes read-only.
    period->setText(QStringLiteral("Exercice"));
    report.show();
    RegisterPeriodFields(QStringLiteral("DATEJMA"), from, to, period);
    EXPECT_EQ(from->text(), QStringLiteral("01/01/02"));
    EXPECT_EQ(to->text(), QStringLiteral("31/12/02"));
    EXPECT_FALSE(period->isEnabled());

    from->setFocus();
    // The list opens as a child of the report. Its first line, "Calendrier", comes before the
    // stored periods.
    ShowPeriodList(&report);
    auto* list = report.findChild<FrmPeriode*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->lines(), (QStringList { QStringLiteral("Calendrier"), QStringLiteral("Mois précédent"), QStringLiteral("Exercice") }));
    // Row 1 is "Mois précédent". Moving it down puts it on row 2 and the selection follows it; a
    // second move from the last row only beeps.
    list->setCurrentRow(1);
    list->menuAction(FrmPeriode::Bas);
    EXPECT_EQ(list->lines().value(2), QStringLiteral("Mois précédent"));
    EXPECT_EQ(list->currentRow(), 2);
    list->menuAction(FrmPeriode::Bas); // the last line: a beep
    EXPECT_EQ(beeps, 1);
    // Applies the current row. The previous month from 15/03/2002 is February 2002, 01/02/02 to
    // 28/02/02, and the period field takes its name.
    list->choose();
    EXPECT_EQ(from->text(), QStringLiteral("01/02/02"));
    EXPECT_EQ(to->text(), QStringLiteral("28/02/02"));
    EXPECT_EQ(period->text(), QStringLiteral("Mois précédent"));

    // A date typed by the user empties the period.
    from->setFocus();
    // With the date field focused, only the period field is emptied; the dates stay.
    ClearPeriodOnDateChange(from);
    EXPECT_EQ(period->text(), QString());
    // The dates are written month first inside # marks, so 01/02/02 becomes #02/01/2002#.
    EXPECT_EQ(PeriodSqlClause(from, to, QStringLiteral("Echeance"), QStringLiteral("DateE")),
        QStringLiteral("(Echeance.DateE between #02/01/2002# AND #02/28/2002#)"));
    // Releasing the report detaches its fields, so the from field no longer finds its group.
    ReleasePeriodWindow(&report);
    EXPECT_FALSE(PeriodFieldsOf(from).from);
}

TEST_F(BusinessWindowsTest, APeriodNotInTheListSaysSoAndTheDefaultOpensOnTheCurrentMonth)
{
    PeriodStore store = companyPeriodStore();
    store.EnsurePeriodTable();
    // A company file written before: its list names the current month otherwise.
    store.add(QStringLiteral("DATEJMA"), QStringLiteral("Mois en cours"), QStringLiteral("0 MOIS,C"));
    fo::forms::ScopedModalAnswers answers;
    QStringList messages;
    // Records the title and every label text joined by '|', then hides the dialog so the code goes
    // on.
    fo::forms::ModalAnswers::setHandler([&](QWidget* w) {
        QString seen = w->windowTitle();
        for (QLabel* label : w->findChildren<QLabel*>())
            seen += QLatin1Char('|') + label->text();
        messages << seen;
        w->hide();
        return true;
    });
    // One registration: the code and date format, the name typed in the period field, the expected
    // dates, the period field afterwards, and whether a message is expected.
    struct Case {
        const char* code;
        const char* format;
        const char* name;
        const char* from;
        const char* to;
        const char* shown; // the period field afterwards
        bool said;
    };
    // "Mois courant" is found in any letter case and shown in its own spelling. "Semaine passée",
    // and "Mois en cours" under MA, are unknown: the fields stay empty and one message names them.
    const Case cases[] = {
        { "DATEJMA", "D JMA", "Mois courant", "01/03/02", "31/03/02", "Mois courant", false },
        { "DATEJMA", "D JMA", "mois courant", "01/03/02", "31/03/02", "Mois courant", false },
        { "MA", "D MA", "Mois courant", "03/02", "03/02", "Mois courant", false },
        { "DATEJMA", "D JMA", "Mois en cours", "01/03/02", "31/03/02", "Mois en cours", false },
        { "DATEJMA", "D JMA", "Semaine passée", "", "", "", true },
        { "MA", "D MA", "Mois en cours", "", "", "", true },
    };
    for (const Case& c : cases) {
        // Labels any failure with the code and name of the case.
        SCOPED_TRACE(std::string(c.code) + " " + c.name);
        messages.clear();
        QWidget report;
        auto* from = new fo::forms::StdSais(&report);
        auto* to = new fo::forms::StdSais(&report);
        auto* period = new fo::forms::StdSais(&report);
        for (auto* f : { from, to }) {
            f->setTypeChamp(2);
            f->setParam(QString::fromLatin1(c.format));
        }
        period->setText(QString::fromUtf8(c.name));
        RegisterPeriodFields(QString::fromLatin1(c.code), from, to, period);
        EXPECT_EQ(from->text(), QString::fromLatin1(c.from));
        EXPECT_EQ(to->text(), QString::fromLatin1(c.to));
        EXPECT_EQ(period->text(), QString::fromUtf8(c.shown));
        if (c.said) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.name))) << messages[0].toStdString();
            EXPECT_TRUE(messages[0].contains(QStringLiteral("n'existe pas"))) << messages[0].toStdString();
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(" / ").toStdString();
        }
        // Released on every pass, because report is destroyed at the end of the loop body.
        ReleasePeriodWindow(&report);
    }
}

TEST_F(BusinessWindowsTest, JournalCodeOfAnExistingJournalSwitchesToModification)
{
    prefs[QStringLiteral("CMPTBP")] = QStringLiteral("512000");
    {
        // Written straight into the Journaux table; the recordset is scoped so the row is stored
        // before the journal opens.
        auto rs = db->OpenRecordset(QStringLiteral("Journaux"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant(QStringLiteral("BQ1")));
        rs->setValue(QStringLiteral("Nom"), Variant(QStringLiteral("Banque un")));
        rs->setValue(QStringLiteral("CMPT"), Variant(QStringLiteral("512100")));
        rs->Update();
    }
    ClsJournal journal;
    ASSERT_TRUE(journal.Init());
    auto* window = new frmjournal;
    window->SetCls(&journal);
    window->show();
    window->AfficheDonnees(journal.FlagInit());
    // Leaving the code field on an existing code loads that journal. It switches to read mode,
    // titles the window [Modifier] and locks the code field.
    window->Saisie(0)->setText(QStringLiteral("BQ1"));
    ASSERT_TRUE(window->fieldExit(window->Saisie(0)));
    EXPECT_EQ(journal.FlagInit(), RecordClass::ModeRead);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Banque, Caisse [Modifier]"));
    EXPECT_EQ(window->Saisie(1)->text(), QStringLiteral("Banque un"));
    EXPECT_FALSE(window->Saisie(0)->isEnabled());
    window->close();
}

TEST_F(BusinessWindowsTest, PeriodEditorRefusesBadFormulasAndWritesGoodOnes)
{
    companyPeriodStore().EnsurePeriodTable();
    fo::forms::ScopedModalAnswers answers;
    QStringList messages;
    fo::forms::ModalAnswers::setHandler([&](QWidget* w) {
        messages << w->windowTitle();
        w->hide();
        return true;
    });
    FrmPeriodeParam editor;
    // The editor works on the period list of the code MA.
    editor.setLocales(QStringLiteral("MA"), 0);
    editor.nameField()->setText(QStringLiteral("Quinzaine"));
    // With the ",C" suffix the formula is refused: an "Erreur" dialog appears and nothing is
    // stored. "-2 SEMAINES" is then accepted and stored as order 1, the first period of MA.
    editor.formulaField()->setText(QStringLiteral("2 SEMAINES,C"));
    EXPECT_FALSE(editor.validate());
    EXPECT_EQ(messages, QStringList { QStringLiteral("Erreur") });
    EXPECT_TRUE(companyPeriodStore().periods(QStringLiteral("MA")).isEmpty());
    editor.formulaField()->setText(QStringLiteral("-2 SEMAINES"));
    EXPECT_TRUE(editor.validate());
    EXPECT_TRUE(editor.Result());
    const auto stored = companyPeriodStore().periods(QStringLiteral("MA"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].order, 1);
    EXPECT_EQ(stored[0].formula, QStringLiteral("-2 SEMAINES"));
}

} // namespace
