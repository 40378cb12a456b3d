// The demo folder's calendar, postal codes, usual banks and periods, and the program started on it
// with the business windows installed: the calendar opens with the company, counts working days
// with the installed holidays, and the calendar icon's picker writes a period into date fields.
#include "admin/installation/DemoData.h"
#include "app/company/CompanyHooks.h"
#include "app/company/ui/CompanyStartup.h"
#include "app/shared/SharedUtilityServices.h"
#include "app/shared/ui/PleaseWaitPointer.h"
#include "app/startup/StartupServices.h"
#include "app/startup/ui/Main.h"
#include "app/startup/ui/frmMenu.h"
#include "business/Adresse.h"
#include "business/ClsGroupe.h"
#include "business/CompanyCalendar.h"
#include "business/DatePeriods.h"
#include "business/RecordServices.h"
#include "business/ui/BusinessInstall.h"
#include "business/ui/frmCalendrier.h"
#include "core/data/DatabaseTransactions.h"
#include "core/data/DataAccess.h"
#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "core/ui/ErrorServicesInstall.h"
#include "link/LinkInstall.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "platform/win/FakeLauncher.h"
#include "platform/win/PrivateProfile.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using fo::admin::DemoData;

namespace {

// The demo folder is written once for the whole suite into one temporary directory that every test
// reads; SetUp fails each test if writing reported an error.
class BusinessDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The temporary directory is kept on the heap so it outlives single tests; deleting it in
        // TearDownTestSuite removes the folder.
        tmp = new QTemporaryDir;
        data = tmp->path() + "/demo-data/";
        // write returns an error text, which SetUp requires to be empty.
        error = DemoData::write(FO_SOURCE_DIR, data);
    }
    static void TearDownTestSuite()
    {
        delete tmp;
        tmp = nullptr;
    }
    void SetUp() override { ASSERT_EQ(error, ""); }

    static inline QTemporaryDir* tmp = nullptr;
    static inline QString data;
    static inline QString error;
};

TEST_F(BusinessDataTest, DemoFolderCarriesCalendarPostalCodesBanksAndPeriods)
{
    fo::win::PrivateProfile calend(data + "Calend.ini");
    // The fixed-date holiday list is compared exactly; the dated list is only required to contain
    // this run of dates.
    EXPECT_EQ(calend.read("Calendrier", "JoursFeriesLI"), "0101@0105@0805@1407@1508@0111@1111@2512");
    EXPECT_TRUE(calend.read("Calendrier", "JoursFeriesLV").contains("21042025@29052025@09062025"));

    QString error;
    // On failure the book is empty and the error text is printed with the assertion.
    auto book = fo::business::PostalCodeBook::open(data + "Cedex.MDB", &error);
    ASSERT_TRUE(book) << error.toStdString();
    // value_or("") makes a missing entry compare unequal instead of reading an empty optional.
    EXPECT_EQ(book->townOf("69001").value_or(""), "LYON");
    EXPECT_EQ(book->codeOf("TALENCE").value_or(""), "33400");

    fo::dao::Workspace ws;
    auto company = ws.OpenDatabase(data + "DEMO/Vestrel.mdb");
    fo::business::PeriodStore periods(company);
    EXPECT_EQ(periods.find("DATEJMA", "Exercice précédent")->formula, "-1 ANNEE,C");
    // Kind "MA" carries four periods.
    EXPECT_EQ(periods.periods("MA").size(), 4);
    // The period the report windows open on, for either kind of date.
    for (const char* kind : { "DATEJMA", "MA" })
        EXPECT_EQ(periods.find(kind, "Mois courant")->formula, "0 MOIS,C") << kind;
    company->Close();
}

// The demo sends its bank files through the bank link out of the box: its bank of remittance
// carries the subscriber number and a parameter card for bills, transfers and direct debits.
TEST_F(BusinessDataTest, DemoBankCanSendItsFilesThroughTheBankLink)
{
    fo::dao::Workspace ws;
    auto company = ws.OpenDatabase(data + "DEMO/Vestrel.mdb");
    // A snapshot of the four columns for journal BQ1, which must exist.
    auto rs = company->OpenRecordset("SELECT Transpac, CarteParametreLCR, CarteParametreVIR, CarteParametrePREL "
                                     "FROM Journaux WHERE Code = 'BQ1'",
        fo::dao::dbOpenSnapshot);
    ASSERT_FALSE(rs->isEOF());
    // Each of the four columns must be non-blank after trimming; the failing index is printed.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(rs->value(i).toString().trimmed().isEmpty()) << i;
    rs->Close();
    company->Close();
}

TEST_F(BusinessDataTest, ProgramOpensTheCalendarWithTheDemoCompany)
{
    using fo::core::programState;
    using fo::core::stationState;
    QTemporaryDir machine;
    QFile id(machine.path() + "/Vestrel.dat");
    ASSERT_TRUE(id.open(QIODevice::WriteOnly));
    // The machine folder's Vestrel.dat names the company DEMO, which the startup opens.
    id.write("DEMO\r\n");
    id.close();
    programState() = fo::core::ProgramState();
    stationState() = fo::core::StationState();
    stationState().machineFolder = machine.path();

    // Every modal window is logged as "name:title" and left unanswered, so any window shown makes
    // `shown` non-empty and the check after Main fails.
    fo::forms::ScopedModalAnswers answers { true };
    QStringList shown;
    fo::forms::ModalAnswers::setHandler([&](QWidget* w) {
        shown << w->objectName() + ":" + w->windowTitle();
        return false;
    });
    // Copies of the global services are kept because the install calls below replace them; they
    // are put back at the end.
    const fo::core::ErrorServices keptErrorServices = fo::core::errorServices();
    fo::core::InstallErrorServices();
    fo::app::StartupServices services;
    const fo::app::CompanyHooks keptHooks = fo::app::companyHooks();
    const fo::app::SharedUtilityServices keptUtilities = fo::app::sharedUtilityServices();
    fo::app::InstallCompanyServices(services);
    fo::link::InstallLinkServices();
    fo::business::InstallBusinessServices();
    std::function<void()> calendarIcon;
    // Of the registered handlers, only the one for menu "Icone" at index 14 is kept, as the
    // calendar icon.
    fo::business::InstallBusinessWindows(services, [&](const QString& menu, int index, std::function<void()> handler) {
        if (menu == "Icone" && index == 14)
            calendarIcon = handler;
    });
    fo::app::InstallPleaseWaitPointer(services);

    // The clock reads 2 June 2025 9:00 for the whole startup, only while `scoped` lives.
    fo::vb::FakeClock clock(QDateTime(QDate(2025, 6, 2), QTime(9, 0)));
    fo::vb::ScopedClock scoped(clock);
    bool calendarOpen = false;
    int workingDays = -1;
    QString fromText, toText, bankName;
    const auto loading = services.traitementChargement;
    // The loading step is wrapped: the original runs first, then the checks are queued with a zero
    // timer so they run from the event loop after loading returns.
    services.traitementChargement = [&] {
        loading();
        QTimer::singleShot(0, [&] {
            fo::business::CompanyCalendar& calendar = fo::business::companyCalendar();
            calendarOpen = calendar.isOpen();
            // June 2025: Whit Monday 9 June is a holiday, weekends are rest days.
            fo::business::PeriodeCalendrier june;
            june.start = fo::vb::Variant(fo::vb::fromQDate(QDate(2025, 6, 1)));
            june.end = fo::vb::Variant(fo::vb::fromQDate(QDate(2025, 6, 30)));
            calendar.PeriodDayCounts(june);
            workingDays = june.ouvrables;
            bankName = fo::business::UsualBankName("CA");

            // Two date fields of type 2 with parameter "D JMA" that the picker writes into.
            fo::forms::StdSais from, to;
            from.setTypeChamp(2);
            from.setParam("D JMA");
            to.setTypeChamp(2);
            to.setParam("D JMA");
            if (calendarIcon)
                calendarIcon();
            // The picker opened for the two fields is used only if PopupCalendrier returns a
            // window.
            if (auto* window = fo::business::PopupCalendrier(nullptr, &from, &to)) {
                // The first click, with false, fills `from` and the second, with true, fills `to`,
                // giving 10/06/25 and 20/06/25.
                window->clickDay(QDate(2025, 6, 10), false);
                window->clickDay(QDate(2025, 6, 20), true);
                fromText = from.text();
                toText = to.text();
                window->closeCalendar();
            }
            // Quitting through the main menu ends the program, so Main returns.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* menu = qobject_cast<fo::app::frmMenu*>(w))
                    menu->MenuQuitter();
        });
    };
    fo::win::FakeLauncher launcher;
    fo::core::NoDatabaseTransactions transactions;
    fo::app::StartupEnvironment env;
    env.services = &services;
    env.launcher = &launcher;
    env.databaseTransactions = &transactions;
    env.programFolder = machine.path();
    env.screenSize = [] { return QSize(1024, 768); };
    env.systemMessage = [&](const QString& text, const QString&) { shown << "system:" + text; };
    env.adjustInit = [](fo::core::InitEnvironment& init) { init.freeDiskSpace = [](const QString&) { return -1; }; };
    fo::app::Startup startup(env);
    // The data folder is given with /CH:, and Main must return 0.
    EXPECT_EQ(startup.Main({ "/DEBUG", "/CH:" + data }), 0);

    EXPECT_TRUE(calendarOpen);
    EXPECT_EQ(workingDays, 20); // 30 days, 9 weekend days, Whit Monday
    EXPECT_EQ(bankName, "Crédit Agricole");
    EXPECT_EQ(fromText, "10/06/25");
    EXPECT_EQ(toText, "20/06/25");
    EXPECT_EQ(shown, QStringList());
    // Opening the company creates Date.mdb in the company folder.
    EXPECT_TRUE(QFile::exists(data + "DEMO/Date.mdb"));
    // Only the data folder is written: no profile and no sequence file above it.
    EXPECT_FALSE(QFile::exists(tmp->path() + "/Calend.ini"));
    EXPECT_FALSE(QFile::exists(tmp->path() + "/SeqTexte.ini"));
    EXPECT_FALSE(fo::business::companyCalendar().isOpen()); // closed with the company

    // The global services, state and date picker are put back, so later tests run without the
    // business windows.
    fo::app::companyHooks() = keptHooks;
    fo::app::sharedUtilityServices() = keptUtilities;
    fo::business::recordServices() = {};
    fo::forms::StdSais::setDatePicker({});
    fo::core::errorServices() = keptErrorServices;
    programState() = fo::core::ProgramState();
    stationState() = fo::core::StationState();
}

} // namespace
