// File names resolved without regard to case and kept inside their folder.
#include "platform/win/PathResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace fo::win;

namespace {

// One row of the resolver table. The expected path and exists are checked only when ok is true.
struct PathCase {
    const char* name;
    const char* input; // "@" stands for the base folder
    bool ok;
    const char* expected; // relative to the base folder
    bool exists;
};

// Inputs use other letter cases and backslashes than the tree built by the test, so a match must
// ignore case and treat '\\' as a separator. Missing parts keep the input's spelling, as in
// NewFolders. The failing rows cover every way out of the base: '..' above it, paths elsewhere,
// drive letters, network names, and links whose target lies outside, whether directly, through a
// chain or in a loop. A dangling chain that stays inside (d3) is accepted, and its path keeps the
// link's name.
const PathCase resolverCases[] = {
    {"OtherCase", "ste.INI", true, "Ste.ini", true},
    {"BackslashesAndCaseInEveryComponent", "fic\\fax01.pcx", true, "FIC/Fax01.PCX", true},
    {"NewFileInExistingFolder", "Fic\\Nouveau.txt", true, "FIC/Nouveau.txt", false},
    {"NewFolders", "nouveau\\sous\\f.txt", true, "nouveau/sous/f.txt", false},
    {"DotDotStayingInside", "FIC\\..\\.\\STE.ini", true, "Ste.ini", true},
    {"BaseItself", ".", true, "", true},
    {"AbsoluteInside", "@/fic/FAX01.pcx", true, "FIC/Fax01.PCX", true},
    {"ExactSpellingPreferred", "Double.txt", true, "Double.txt", true},
    {"LinkStayingInside", "interne\\fax01.pcx", true, "interne/Fax01.PCX", true},
    {"DotDotAbove", "..\\dehors\\secret", false, "", false},
    {"DotDotAboveLater", "FIC\\..\\..\\x", false, "", false},
    {"AbsoluteOutside", "/etc/passwd", false, "", false},
    {"DriveLetter", "C:\\Temp\\SauvEdt.Fae", false, "", false},
    {"NetworkName", "\\\\serveur\\partage\\x", false, "", false},
    {"LinkLeadingOut", "lien\\secret", false, "", false},
    {"LinkLeadingOutItself", "LIEN", false, "", false},
    {"DanglingLinkOutside", "casse", false, "", false},
    {"ChainLeadingOut", "d1", false, "", false},
    {"ChainLeadingOutThroughAFolder", "D1\\x", false, "", false},
    {"DanglingChainStayingInside", "d3", true, "d3", false},
    {"LinkLoop", "boucle", false, "", false},
    {"Empty", "", false, "", false},
};

class PathResolverTest : public ::testing::TestWithParam<PathCase> {
protected:
    static void touch(const QString& path)
    {
        // Opening for writing creates the file empty, or truncates it if it already exists.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

TEST_P(PathResolverTest, Resolves)
{
    const PathCase& c = GetParam();
    QTemporaryDir root;
    // The base sits one level below the temporary root, so its sibling "dehors" is outside it and
    // gives the escaping cases a real target.
    const QString base = root.filePath(QStringLiteral("ACME"));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/FIC")));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("dehors"))));
    touch(base + QStringLiteral("/Ste.ini"));
    touch(base + QStringLiteral("/DOUBLE.TXT"));
    // Two names that differ only by case let ExactSpellingPreferred check that an exact spelling
    // wins over a case-blind match.
    touch(base + QStringLiteral("/Double.txt"));
    touch(base + QStringLiteral("/FIC/Fax01.PCX"));
    touch(root.filePath(QStringLiteral("dehors/secret")));
    // "lien" leads out of the base, "interne" leads back into FIC, and "casse" points at a path
    // that does not exist outside the base.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("dehors")), base + QStringLiteral("/lien")));
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/FIC"), base + QStringLiteral("/interne")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/x"), base + QStringLiteral("/casse")));
    // Relative links, as a user would make them: d1 -> d2 -> ../dehors/x (missing), d3 -> d4 -> FIC/n.
    for (const auto& [link, target] : {std::pair {"d1", "d2"}, {"d2", "../dehors/x"}, {"d3", "d4"}, {"d4", "FIC/n"},
                                       {"boucle", "boucle"}})
        ASSERT_EQ(::symlink(target, QFile::encodeName(base + QLatin1Char('/') + QLatin1String(link)).constData()), 0);

    const PathResolver resolver(base);
    QString input = QString::fromUtf8(c.input);
    // '@' becomes the base's absolute path, so the AbsoluteInside row can name a file through it.
    input.replace(QLatin1Char('@'), base);
    const ResolvedPath r = resolver.resolve(input);
    EXPECT_EQ(r.ok, c.ok) << r.error.toStdString() << " " << r.path.toStdString();
    if (c.ok) {
        // An empty expected path means the base itself, as in the "." row.
        const QString expected = *c.expected ? base + QLatin1Char('/') + QString::fromUtf8(c.expected) : base;
        EXPECT_EQ(r.path, expected);
        EXPECT_EQ(r.exists, c.exists);
    } else {
        // For a refusal, only a non-empty error is required; path and exists are not checked.
        EXPECT_FALSE(r.error.isEmpty());
    }
}

// Each case's name becomes the name of its test instance.
INSTANTIATE_TEST_SUITE_P(Cases, PathResolverTest, ::testing::ValuesIn(resolverCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PathResolver, MissingBaseRefusesEverything)
{
    QTemporaryDir root;
    // The base folder does not exist, so even a plain file name is refused.
    EXPECT_FALSE(PathResolver(root.filePath(QStringLiteral("absent"))).resolve(QStringLiteral("Ste.ini")).ok);
}

TEST(PathResolver, DiskSpaceAndTemporaryFiles)
{
    QTemporaryDir root;
    EXPECT_GT(PathResolver::freeDiskSpace(root.path()), 0);
    EXPECT_FALSE(PathResolver::tempFolder().isEmpty());
    // Two calls with the same prefix and folder must give two distinct files, each already created
    // and starting with the prefix.
    const QString a = PathResolver::createTempFile(QStringLiteral("qel"), root.path());
    const QString b = PathResolver::createTempFile(QStringLiteral("qel"), root.path());
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QLatin1String("qel")));
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_NE(a, b);
    // A folder that does not exist gives an empty name rather than a file.
    EXPECT_TRUE(PathResolver::createTempFile(QStringLiteral("ED"), root.filePath(QStringLiteral("absent"))).isEmpty());
}

} // namespace
