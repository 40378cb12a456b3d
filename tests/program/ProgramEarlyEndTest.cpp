// The program itself ending before its windows: the fonts loading beside its start must not outlive
// the application they read.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// fontconfig given no cache of its own: its load reads every font file and is still going long
// after the program has told its usage and ended.
void UseUncachedFonts(QProcessEnvironment& env, const QString& folder)
{
    QFile config(folder + "/fonts.conf");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                 "<dir>/usr/share/fonts</dir>\n<cachedir>"
        + (folder + "/cache").toUtf8() + "</cachedir>\n</fontconfig>\n");
    config.close();
    env.insert("FONTCONFIG_FILE", config.fileName());
}

TEST(ProgramEarlyEndTest, UsageLineEndsCleanlyWhileTheFontsStillLoad)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_STATE_HOME", tmp.path() + "/state");
    UseUncachedFonts(env, tmp.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(FO_FONDRAL_EXE, {});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_TRUE(program.waitForFinished(120000));
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Usage : fondral")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("QFontDatabase")) << errors.toStdString();
}

} // namespace
