// The real program started offscreen on a fresh demo folder, with the same set-up and the same
// database transactions as main(); modal windows are answered by the test.
#pragma once

#include "admin/installation/DemoData.h"
#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "app/startup/StartupServices.h"
#include "app/startup/ui/Main.h"
#include "app/startup/ui/NamedWindows.h"
#include "app/startup/ui/frmMenu.h"
#include "core/state/AppState.h"
#include "core/data/DataAccess.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmMessage.h"
#include "link/LinkedAppAccess.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/vb/Currency.h"
#include "platform/win/FakeLauncher.h"
#include "platform/win/PrivateProfile.h"
#include "program/ProgramSetup.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace fotest {

// Windows a scenario opened stay open when its program ends (the process goes on): the next test
// would meet them, or a dialog of theirs, instead of its own.
inline void CloseLeftoverWindows()
{
    for (QWidget* w : fo::core::loadedWindows())
        if (w->isVisible())
            w->close();
    for (QWidget* w : fo::core::loadedWindows())
        if (w->isVisible())
            w->hide();
    // A named window hidden on closing is still loaded: the next test would be handed it, with
    // the previous test's folder behind it.
    auto& named = fo::app::NamedWindowRegistry::instance();
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : fo::core::loadedWindows())
        windows << w;
    // Deleting one may take windows it owns with it.
    for (const QPointer<QWidget>& w : windows)
        if (w && !w->objectName().isEmpty() && named.findOpen(w->objectName()) == w)
            delete w.data();
    QApplication::processEvents();
}

class RunningProgram : public ::testing::Test {
protected:
    // Each suite works on its own demo folder, since its scenarios change the data.
    static void SetUpTestSuite()
    {
        tmp = new QTemporaryDir;
        data = tmp->path() + "/data/";
        error = fo::admin::DemoData::write(FO_SOURCE_DIR, data);
        static const bool installed = [] {
            fo::program::InstallProgram(fo::app::startupServices());
            return true;
        }();
        (void)installed;
    }
    static void TearDownTestSuite()
    {
        delete tmp;
        tmp = nullptr;
    }

    void SetUp() override
    {
        ASSERT_EQ(error, "");
        QFile id(machine.path() + "/Vestrel.dat");
        ASSERT_TRUE(id.open(QIODevice::WriteOnly));
        id.write(fo::admin::DemoData::stationIdentifier().toLatin1() + "\r\n");
        id.close();
        fo::core::programState() = fo::core::ProgramState();
        fo::core::stationState() = fo::core::StationState();
        fo::core::stationState().machineFolder = machine.path();
        fo::win::PrivateProfile(data + "Vestrel.ini").write("Poste : 00", "DerSoc", "-DEMO");
        fo::forms::ModalAnswers::setHandler([this](QWidget* w) {
            QString seen = w->objectName() + ":" + w->windowTitle();
            for (QLabel* label : w->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    seen += "|" + label->text();
            shown << seen;
            if (answer && answer(w))
                return true;
            // Leaving is always confirmed, so that every run ends.
            if (w->windowTitle() == fo::core::appState().title)
                return fo::forms::ModalAnswer::caption("Oui").apply(w);
            return false;
        });
    }
    void TearDown() override
    {
        CloseLeftoverWindows();
        fo::app::LoadUserRights({});
        fo::core::programState() = fo::core::ProgramState();
        fo::core::stationState() = fo::core::StationState();
    }

    // Starts the program on the demo folder; scenario runs once the main window is working.
    void run(std::function<void(fo::app::frmMenu&)> scenario)
    {
        fo::win::FakeLauncher launcher;
        fo::app::StartupEnvironment env;
        env.launcher = &launcher;
        env.programFolder = machine.path();
        env.screenSize = [] { return QSize(1024, 768); };
        env.systemMessage = [this](const QString& text, const QString&) { shown << "system:" + text; };
        env.adjustInit = [](fo::core::InitEnvironment& init) { init.freeDiskSpace = [](const QString&) { return -1; }; };
        fo::app::Startup startup(env);
        bool ran = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            fo::app::frmMenu* menu = startup.menu();
            if (ran || !menu || !menu->working())
                return;
            ran = true;
            poll.stop();
            fo::core::WindowManager::instance().setLauncher(&launcher);
            scenario(*menu);
            if (!menu->isUnloaded())
                menu->MenuQuitter();
        });
        poll.start();
        startup.Main({ "/DEBUG", "/CH:" + data });
        fo::core::WindowManager::instance().setLauncher(nullptr);
        if (mustWork) {
            EXPECT_TRUE(ran);
        }
    }

    static std::shared_ptr<fo::dao::Database> company()
    {
        return fo::app::companySession().companyDatabase();
    }

    // The database of the demo's master application, open with the company.
    static std::shared_ptr<fo::dao::Database> master()
    {
        std::shared_ptr<fo::dao::Database>& handle = fo::link::linkedAppState().DbAppE;
        return handle ? handle : fo::link::OpenLinkedDatabase("E");
    }

    // The first field of the first row, null when there is none.
    static fo::vb::Variant scalar(fo::dao::Database& db, const QString& sql)
    {
        auto rs = db.OpenRecordset(sql, fo::dao::dbOpenSnapshot);
        return rs->isEOF() ? fo::vb::Variant() : rs->value(0);
    }
    static fo::vb::Currency amount(fo::dao::Database& db, const QString& sql)
    {
        const fo::vb::Variant v = scalar(db, sql);
        return v.isNull() || v.isEmpty() ? fo::vb::Currency() : v.toCurrency();
    }
    static long count(fo::dao::Database& db, const QString& sql) { return scalar(db, sql).toLong(); }
    // A day of the demo's history counted from its last payment, the day the demo was made: fixed
    // dates would leave the history as the calendar moves on.
    static fo::vb::Date demoDay(int days = 0)
    {
        return fo::vb::Date(scalar(*company(), "SELECT Max(DateR) FROM Reglement").toDate().datePart().serial() + days);
    }

    // A message window's text, for answering it by what it says.
    static QString messageText(QWidget* w)
    {
        auto* message = qobject_cast<fo::core::frmMessage*>(w);
        return message ? message->label()->text() : QString();
    }

    fo::forms::ScopedModalAnswers answers { true };
    QTemporaryDir machine;
    QStringList shown;
    std::function<bool(QWidget*)> answer;
    // A scenario whose program must not get to work (refused its company) clears it.
    bool mustWork = true;
    static inline QTemporaryDir* tmp = nullptr;
    static inline QString data;
    static inline QString error;
};

} // namespace fotest
