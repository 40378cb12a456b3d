// The desktop session ending sends the program SIGTERM: it ends as "Quitter" does, and the next
// start finds the company closed, not an unfinished session.
#include "admin/installation/DemoData.h"
#include "platform/win/PrivateProfile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

QString lastCompany(const QString& data)
{
    return fo::win::PrivateProfile(data + "Vestrel.ini").read("Poste : 00", "DerSoc");
}

TEST(SessionEndTest, SigtermEndsTheProgramAsQuitterDoes)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString data = tmp.path() + "/data/";
    ASSERT_EQ(fo::admin::DemoData::write(FO_SOURCE_DIR, data), "");
    const QString machine = tmp.path() + "/poste";
    ASSERT_TRUE(QDir().mkpath(machine));
    QFile id(machine + "/Vestrel.dat");
    ASSERT_TRUE(id.open(QIODevice::WriteOnly));
    id.write(fo::admin::DemoData::stationIdentifier().toLatin1() + "\r\n");
    id.close();
    fo::win::PrivateProfile(data + "Vestrel.ini").write("Poste : 00", "DerSoc", "-DEMO");
    // No tip of the day: the company opens at once.
    fo::win::PrivateProfile(data + "Vestrel.ini").write("Poste : 00", "CaseCochee", "0");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_STATE_HOME", tmp.path() + "/state");
    env.insert("FO_MACHINE_DIR", machine);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(FO_FONDRAL_EXE, { "/CH:" + data });
    ASSERT_TRUE(program.waitForStarted(30000));
    // The company is open once its mark says so.
    QDeadlineTimer opened(60000);
    while (lastCompany(data) != "#DEMO" && !opened.hasExpired() && program.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_EQ(lastCompany(data), "#DEMO") << program.readAllStandardError().toStdString();
    QThread::msleep(300);

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(program.exitCode(), 0) << errors;
    EXPECT_EQ(lastCompany(data), "-DEMO") << errors;
}

} // namespace
