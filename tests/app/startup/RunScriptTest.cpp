// ./run.sh starts the programs of the folder it built in, whichever folder FO_BUILD_DIR names.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A copy of run.sh beside stand-ins of the build script and of the three programs of each build
// folder: each stand-in says which folder it ran from.
class RunScriptTest : public ::testing::Test {
protected:
    // Builds the temporary tree: run.sh is copied in, tools/build.sh echoes FO_BUILD_DIR (or build
    // when it is unset), and each of the three folders gets three scripts that echo their own
    // folder name.
    void SetUp() override
    {
        ASSERT_TRUE(m_tree.isValid());
        // FO_SOURCE_DIR is a macro that is pasted in front of the literal, so it must expand to a
        // string literal.
        ASSERT_TRUE(QFile::copy(QStringLiteral(FO_SOURCE_DIR "/run.sh"), path("run.sh")));
        write(QStringLiteral("tools/build.sh"), QStringLiteral("echo \"build ${FO_BUILD_DIR:-build}\"\n"));
        // absoluteOut() is already absolute, and absoluteFilePath returns such a path unchanged,
        // so the third folder is the tree's abs folder.
        for (const QString& folder : { QStringLiteral("build"), QStringLiteral("out/rel"), absoluteOut() }) {
            const QString base = QDir(m_tree.path()).absoluteFilePath(folder);
            write(base + QStringLiteral("/src/fondral"), QStringLiteral("echo \"started %1\"\n").arg(folder));
            write(base + QStringLiteral("/tools/mkdata/fondral-mkdata"),
                QStringLiteral("echo \"mkdata %1\"; touch \"${@: -1}/Vestrel.mdb\"\n").arg(folder));
            write(base + QStringLiteral("/tools/etebacsim/fondral-etebacsim"),
                QStringLiteral("echo \"etebacsim %1\"\n").arg(folder));
        }
    }

    QString path(const QString& relative) const { return QDir(m_tree.path()).absoluteFilePath(relative); }
    QString absoluteOut() const { return path(QStringLiteral("abs")); }

    // Each script gets a bash shebang, its parent folders and the owner-execute bit, so it can run
    // directly as a program.
    void write(const QString& file, const QString& body)
    {
        const QString full = QDir(m_tree.path()).absoluteFilePath(file);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/usr/bin/env bash\n" + body).toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }

    // A null buildDir removes FO_BUILD_DIR altogether, which differs from setting it to an empty
    // string; the data and machine folders are kept inside the tree, and stderr is merged into the
    // returned text.
    QString run(const QString& buildDir)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("FO_BUILD_DIR"));
        if (!buildDir.isNull())
            env.insert(QStringLiteral("FO_BUILD_DIR"), buildDir);
        env.insert(QStringLiteral("FO_DATA_DIR"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("FO_MACHINE_DIR"), path(QStringLiteral("machine")));
        QDir().mkpath(path(QStringLiteral("data")));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("bash"), { path(QStringLiteral("run.sh")) });
        // The wait gives up after 30 seconds, and whatever output exists by then is returned.
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAll());
    }

    QTemporaryDir m_tree;
};

TEST_F(RunScriptTest, StartsTheProgramsOfTheFolderItBuiltIn)
{
    struct Case {
        QString buildDir; // null: not set
        QString folder;
    };
    const Case cases[] = {
        { QString(), QStringLiteral("build") },
        { QStringLiteral("out/rel"), QStringLiteral("out/rel") },
        { absoluteOut(), absoluteOut() },
    };
    for (const Case& c : cases) {
        // Each case starts without the file that the mkdata script creates, and every expected
        // output contains its mkdata line.
        QFile::remove(path(QStringLiteral("data/Vestrel.mdb")));
        // For out/rel, the expected output is "build out/rel", "mkdata out/rel", "etebacsim
        // out/rel" and "started out/rel", in that order.
        const QString expected = QStringLiteral("build %1\nmkdata %1\netebacsim %1\nstarted %1\n").arg(c.folder);
        EXPECT_EQ(run(c.buildDir), expected) << c.folder.toStdString();
    }
}

} // namespace
