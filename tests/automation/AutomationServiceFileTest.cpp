// The session bus's file that starts this program for the linked programs: written at each start
// of the main window, rewritten only when its text changes.
#include "automation/AutomationService.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace fo::automation;

namespace {

TEST(AutomationServiceFileTest, WrittenOnceAndRewrittenOnlyWhenItsTextChanges)
{
    QTemporaryDir home;
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const QString expected = home.path() + QStringLiteral("/dbus-1/services/") + AutomationServiceName()
        + QStringLiteral(".service");
    auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(expected).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    auto text = [&] {
        QFile file(expected);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    EXPECT_EQ(InstallAutomationService(QStringLiteral("/opt/fo/fondral"), { QStringLiteral("/CH:/srv/données") }),
        expected);
    EXPECT_EQ(text(), "[D-BUS Service]\nName=" + AutomationServiceName().toUtf8()
            + "\nExec=/opt/fo/fondral --automation /CH:/srv/données\n");
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));

    EXPECT_EQ(InstallAutomationService(QStringLiteral("/opt/fo/fondral"), { QStringLiteral("/CH:/srv/données") }),
        expected);
    EXPECT_EQ(inode(), first) << "the same text written again";

    // Another folder of the same length: the text, not its size, decides.
    EXPECT_EQ(InstallAutomationService(QStringLiteral("/opt/fo/fondral"), { QStringLiteral("/CH:/srv/archivé") }),
        expected);
    EXPECT_NE(inode(), first);
    EXPECT_EQ(text(), "[D-BUS Service]\nName=" + AutomationServiceName().toUtf8()
            + "\nExec=/opt/fo/fondral --automation /CH:/srv/archivé\n");

    if (before.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", before);
}

} // namespace
