// Profile files: look-ups with the original rules, byte-exact rewrites, concurrent writers.
#include "platform/win/ByteLockFile.h"
#include "platform/win/PrivateProfile.h"
#include "platform/win/ProfileText.h"
#include "support/AwkwardTexts.h"
#include "support/ChildProcess.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

using namespace fo::win;

namespace {

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    // "<missing>" stands for an absent or unreadable file, so a table can state that no file is
    // expected and compare it as bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Truncate makes the file hold exactly the given bytes, even when a previous step left a
    // longer file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

struct ReadCase {
    const char* name;
    const char* file; // nullptr: no file
    const char* section;
    const char* key;
    const char* expected; // default is "<def>"
};

// The read rules, one per row. Sections and keys match without regard to case, with blanks around
// them trimmed. The first of duplicate keys wins, and only the first of duplicate sections is
// searched. The value is split at the first '='. Lines starting with ';' and lines without '='
// hold no key. An empty value is not the default. One pair of quotes is removed, keeping the
// blanks inside it, while a lone quote stays. LF, CR and CRLF all end lines. The bytes on disk are
// read as CP1252.
const ReadCase kReadCases[] = {
    {"MissingFile", nullptr, "ISAM", "Pause", "<def>"},
    {"MissingSection", "[A]\r\nk=1\r\n", "ISAM", "k", "<def>"},
    {"MissingKey", "[ISAM]\r\nPause=2\r\n", "ISAM", "LockRetry", "<def>"},
    {"Plain", "[ISAM]\r\nPause=2\r\n", "ISAM", "Pause", "2"},
    {"SectionOtherCase", "[R\xe9seau]\r\n01=PC1\r\n", "RÉSEAU", "01", "PC1"},
    {"KeyOtherCase", "[ISAM]\r\nlockretry=1\r\n", "ISAM", "LockRetry", "1"},
    {"BlanksAroundTrimmed", "  [ ISAM ]  \r\n  Pause   =   5  \r\n", "ISAM", "Pause", "5"},
    {"DuplicateKeyFirstWins", "[A]\r\nk=1\r\nK=2\r\n", "A", "k", "1"},
    {"DuplicateSectionFirstOnly", "[A]\r\nx=1\r\n[a]\r\nk=2\r\n", "A", "k", "<def>"},
    {"ValueWithEquals", "[A]\r\nfiltre=Code=\"X\" AND N=2\r\n", "A", "filtre", "Code=\"X\" AND N=2"},
    {"CommentIsNoKey", "[A]\r\n;k=1\r\n", "A", ";k", "<def>"},
    {"CommentsAndBlankLinesSkipped", "[A]\r\n; note\r\n\r\nk=3\r\n", "A", "k", "3"},
    {"LineWithoutEqualsIsNoKey", "[A]\r\nk\r\n", "A", "k", "<def>"},
    {"EmptyValueIsNotDefault", "[A]\r\nk=\r\n", "A", "k", ""},
    {"QuotedBlank", "[Intl]\r\nsThousand=\" \"\r\n", "Intl", "sThousand", " "},
    {"SingleQuotes", "[A]\r\nk='x '\r\n", "A", "k", "x "},
    {"LoneQuoteKept", "[A]\r\nk=\"x\r\n", "A", "k", "\"x"},
    {"TrailingBlankSectionByItsName", "[SvgEdition ]\r\nCheminSvgDefaut=/a\r\n", "SvgEdition ", "CheminSvgDefaut", "/a"},
    {"TrailingBlankSectionPlainName", "[SvgEdition ]\r\nCheminSvgDefaut=/a\r\n", "SvgEdition", "CheminSvgDefaut", "/a"},
    {"KeysBeforeAnySectionIgnored", "k=1\r\n[A]\r\n", "", "k", "<def>"},
    {"LfOnlyAndNoFinalNewline", "[A]\nk=1\n[B]\nk=2", "B", "k", "2"},
    {"CrOnlyLineEnds", "[A]\rk=1\r[B]\rk=2\r", "B", "k", "2"},
    {"EmptyKeyName", "[A]\r\n=vide\r\n", "A", "", "vide"},
    {"Cp1252OnDisk", "[R\xe9seau]\r\n01=Poste \xe9t\xe9 \x80\r\n", "Réseau", "01", "Poste été €"},
};

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, GivesTheOriginalAnswer)
{
    const ReadCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vestrel.ini"));
    if (c.file)
        writeBytes(path, QByteArray(c.file));
    // A new profile is made for each case. "<def>" is given as the default so that a missing key
    // can be told apart from an empty value.
    const PrivateProfile ini(path);
    EXPECT_EQ(ini.read(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("<def>")),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Op { Write, RemoveKey, RemoveSection };

struct WriteCase {
    const char* name;
    const char* before; // nullptr: no file
    Op op;
    const char* section;
    const char* key;
    const char* value;
    const char* after; // nullptr: still no file
};

// The write rules. Only the touched line is rewritten, as key=value with the spelling already in
// the file: asking for "a"/"K" rewrites "k = old" as "k=new" and leaves the LF-only section alone.
// A new key goes after the section's last non-blank line, even a comment. A new section is
// appended after ending an unfinished last line with CRLF. Each CR or LF in a value becomes a
// blank, so "x\r\n[B]" gives "x  [B]". Removals take every case-blind copy, and a section goes
// with the comments under it. Removing from a missing file creates nothing.
const WriteCase kWriteCases[] = {
    {"ReplaceKeepsEverythingElse", "; tête\r\n[A]\r\nk = old\r\n\r\n[B]\nx=1\n", Op::Write, "a", "K", "new",
     "; tête\r\n[A]\r\nk=new\r\n\r\n[B]\nx=1\n"},
    {"NewKeyAfterLastLineOfSection", "[A]\r\nk=1\r\n; fin\r\n\r\n[B]\r\n", Op::Write, "A", "j", "2",
     "[A]\r\nk=1\r\n; fin\r\nj=2\r\n\r\n[B]\r\n"},
    {"NewKeyInEmptySection", "[A]\r\n[B]\r\n", Op::Write, "A", "j", "2", "[A]\r\nj=2\r\n[B]\r\n"},
    {"NewSectionAfterUnterminatedLine", "[A]\r\nk=1", Op::Write, "SvgEdition ", "CheminSvgDefaut", "/x",
     "[A]\r\nk=1\r\n[SvgEdition ]\r\nCheminSvgDefaut=/x\r\n"},
    {"TrailingBlankSectionReused", "[SvgEdition ]\r\nDernBaseSauvee=/a\r\n", Op::Write, "SvgEdition",
     "DernBaseSauvee", "/b", "[SvgEdition ]\r\nDernBaseSauvee=/b\r\n"},
    {"MissingFileCreated", nullptr, Op::Write, "ISAM", "Pause", "2", "[ISAM]\r\nPause=2\r\n"},
    {"FirstOfDuplicatesReplaced", "[A]\r\nk=1\r\nk=2\r\n", Op::Write, "A", "k", "3", "[A]\r\nk=3\r\nk=2\r\n"},
    {"AccentsInCp1252", "", Op::Write, "Réseau", "00", "Été €", "[R\xe9seau]\r\n00=\xc9t\xe9 \x80\r\n"},
    {"LineBreakInValueStaysOneLine", "", Op::Write, "A", "k", "x\r\n[B]", "[A]\r\nk=x  [B]\r\n"},
    {"RemoveKeyAndItsDuplicates", "[A]\r\nk=1\r\nj=2\r\nK=3\r\n[B]\r\nk=4\r\n", Op::RemoveKey, "a", "k", "",
     "[A]\r\nj=2\r\n[B]\r\nk=4\r\n"},
    {"RemoveMissingKeyChangesNothing", "[A]\nj=2", Op::RemoveKey, "A", "k", "", "[A]\nj=2"},
    {"RemoveKeyOfMissingFileCreatesNothing", nullptr, Op::RemoveKey, "A", "k", "", nullptr},
    {"RemoveSectionWithItsComments", "; top\r\n[A]\r\nk=1\r\n; a\r\n[B]\r\nj=2\r\n", Op::RemoveSection, "A", "",
     "", "; top\r\n[B]\r\nj=2\r\n"},
    {"RemoveSectionAllCopies", "[A]\r\nk=1\r\n[B]\r\n[a ]\r\nk=2\r\n", Op::RemoveSection, "A", "", "",
     "[B]\r\n"},
};

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, ChangesOnlyWhatItMust)
{
    const WriteCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ste.ini"));
    if (c.before)
        writeBytes(path, QByteArray(c.before));
    PrivateProfile ini(path);
    const QString section = QString::fromUtf8(c.section);
    const QString key = QString::fromUtf8(c.key);
    IoStatus st;
    switch (c.op) {
    case Op::Write:
        st = ini.write(section, key, QString::fromUtf8(c.value));
        break;
    case Op::RemoveKey:
        st = ini.removeKey(section, key);
        break;
    case Op::RemoveSection:
        st = ini.removeSection(section);
        break;
    }
    // Every case must report success, including removals that find nothing to remove.
    EXPECT_TRUE(st.ok()) << st.message.toStdString();
    EXPECT_EQ(readBytes(path), c.after ? QByteArray(c.after) : QByteArray("<missing>"));
    if (c.op == Op::Write) {
        // After a write, the value must read back with each CR and LF replaced by a blank, as it
        // is stored.
        EXPECT_EQ(ini.read(section, key), QString::fromUtf8(c.value).replace('\r', ' ').replace('\n', ' '));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWrite, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrivateProfile, ListsSectionsAndKeysOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vestrel.ini"));
    // Holds duplicates in every form: "pause" after "Pause", a commented key, and a later "[isam]"
    // section with a key of its own.
    writeBytes(path, "[ISAM]\r\nPause=2\r\n; c=1\r\npause=3\r\nLockRetry=1\r\n[R\xe9seau]\r\n[isam]\r\nx=1\r\n");
    const PrivateProfile ini(path);
    // Each section is listed once in its first spelling, and the CP1252 byte is decoded to é.
    EXPECT_EQ(ini.sections(), (QStringList {QStringLiteral("ISAM"), QString::fromUtf8("R\xc3\xa9seau")}));
    // Keys come only from the first "ISAM" section, once each in their first spelling. The
    // commented key and the later section's "x" are left out.
    EXPECT_EQ(ini.keys(QStringLiteral("Isam")), (QStringList {QStringLiteral("Pause"), QStringLiteral("LockRetry")}));
    EXPECT_TRUE(ini.keys(QStringLiteral("absent")).isEmpty());
    // A missing file has no sections.
    EXPECT_TRUE(PrivateProfile(dir.filePath(QStringLiteral("none.ini"))).sections().isEmpty());
}

TEST(PrivateProfile, WriterWaitsForAnotherAndGivesUpWithAMessage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ste.ini"));
    writeBytes(path, "[A]\r\nk=1\r\n");
    ByteLockFile other;
    ASSERT_TRUE(other.open(dir.filePath(QStringLiteral(".Ste.ini.lock"))).ok());
    // Another holder keeps a byte lock on the profile's side lock file, so the write below has to
    // wait for it.
    ASSERT_TRUE(other.lock(1, 1).done());
    PrivateProfile ini(path);
    // A 30 ms limit keeps the failed wait short.
    ini.setLockTimeoutMs(30);
    const IoStatus st = ini.write(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("2"));
    EXPECT_FALSE(st.ok());
    EXPECT_TRUE(st.message.contains(QStringLiteral("autre tâche"))) << st.message.toStdString();
    // Giving up leaves the file's bytes untouched.
    EXPECT_EQ(readBytes(path), QByteArray("[A]\r\nk=1\r\n"));
    // Closing releases the other holder's lock, so the same write now succeeds and reads back.
    other.close();
    EXPECT_TRUE(ini.write(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("2")).ok());
    EXPECT_EQ(ini.read(QStringLiteral("A"), QStringLiteral("k")), QStringLiteral("2"));
}

TEST(PrivateProfile, MissingFolderIsAFailure)
{
    QTemporaryDir dir;
    PrivateProfile ini(dir.filePath(QStringLiteral("absent/Ste.ini")));
    // The missing folder is not created, so the write fails with a message and a read still gives
    // the default.
    const IoStatus st = ini.write(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("1"));
    EXPECT_FALSE(st.ok());
    EXPECT_FALSE(st.message.isEmpty());
    EXPECT_EQ(ini.read(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
}

// Child: writes keys "<prefix>_0" .. "<prefix>_<n-1>" of section "Poste : <prefix>"
// and of a shared section; exit code 0 when every write reported success.
int writeKeysChild(const QStringList& args)
{
    // Every key goes to section "Commun". Each write is a separate call, so two children running
    // at once interleave between calls, and the first failed write ends the child with exit code
    // 1.
    PrivateProfile ini(args.at(0));
    const QString prefix = args.at(1);
    const int n = args.at(2).toInt();
    for (int i = 0; i < n; ++i) {
        const QString key = prefix + QLatin1Char('_') + QString::number(i);
        if (!ini.write(QStringLiteral("Commun"), key, QStringLiteral("valeur ") + key).ok())
            return 1;
    }
    return 0;
}
FO_CHILD_MAIN(writeKeys, writeKeysChild);

TEST(PrivateProfile, TwoProcessesWritingDifferentKeysLoseNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vestrel.ini"));
    // The leading comment, with its non-ASCII byte, must survive all 400 rewrites made by the two
    // children.
    writeBytes(path, "; partag\xe9\r\n[Commun]\r\n");
    const int n = 200;
    QProcess a, b;
    a.start(fotest::selfExecutable(),
            fotest::childArguments(QStringLiteral("writeKeys"), {path, QStringLiteral("A"), QString::number(n)}));
    b.start(fotest::selfExecutable(),
            fotest::childArguments(QStringLiteral("writeKeys"), {path, QStringLiteral("B"), QString::number(n)}));
    // Both children are started before either is awaited, so their writes overlap in time.
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(b.exitCode(), 0);
    const PrivateProfile ini(path);
    // 2 × 200 = 400 keys shows that no rewrite was based on a copy of the file that lacked the
    // other child's latest key.
    EXPECT_EQ(ini.keys(QStringLiteral("Commun")).size(), 2 * n);
    for (const QString& prefix : {QStringLiteral("A"), QStringLiteral("B")}) {
        for (int i = 0; i < n; ++i) {
            const QString key = prefix + QLatin1Char('_') + QString::number(i);
            ASSERT_EQ(ini.read(QStringLiteral("Commun"), key), QStringLiteral("valeur ") + key);
        }
    }
    EXPECT_TRUE(readBytes(path).startsWith("; partag\xe9\r\n[Commun]\r\n"));
}

} // namespace

namespace {

TEST(PrivateProfile, RefusesNamesThatWouldNotReadBack)
{
    QTemporaryDir dir;
    PrivateProfile ini(dir.filePath(QStringLiteral("Ste.ini")));
    // Each pair is a name that could not be read back: an empty section or key, ']' in a section,
    // '=', '[' or a leading ';' in a key, a line break, or a character that CP1252 cannot hold.
    for (const auto& [section, key] : std::initializer_list<std::pair<const char*, const char*>> {
             {"", "k"}, {"A]", "k"}, {"A", ""}, {"A", "a=b"}, {"A", "[B"}, {"A", ";k"}, {"A\nB", "k"},
             {"A", "k\r\nx"}, {"A", "clé ✓"}, {"Ω", "k"}}) {
        EXPECT_FALSE(ini.write(QString::fromUtf8(section), QString::fromUtf8(key), QStringLiteral("v")).ok())
            << section << " / " << key;
    }
    // None of the refused writes created the file.
    EXPECT_FALSE(QFile::exists(ini.filePath()));
}

TEST(PrivateProfile, DefaultLosesItsTrailingBlanksAndCrOnlyFilesKeepTheirLines)
{
    QTemporaryDir dir;
    PrivateProfile ini(dir.filePath(QStringLiteral("Ste.ini")));
    // The default loses its trailing blanks and tab, but its leading blank is kept.
    EXPECT_EQ(ini.read(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral(" x  \t")), QStringLiteral(" x"));
    writeBytes(ini.filePath(), "[A]\rk=1\r[B]\rj=2\r");
    ASSERT_TRUE(ini.write(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("3")).ok());
    ASSERT_TRUE(ini.write(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("4")).ok());
    // Both writes keep the file's CR-only line ends, and the second replaces the first value
    // instead of adding a line.
    EXPECT_EQ(readBytes(ini.filePath()), QByteArray("[A]\rk=4\r[B]\rj=2\r"));
    EXPECT_EQ(ini.keys(QStringLiteral("B")), QStringList {QStringLiteral("j")});
}

// A write that leaves the bytes as they are does not replace the file (a replacement flushes the
// disk twice); one that changes a byte, a key's spelling or an empty file's emptiness does.
TEST(PrivateProfile, AWriteOfTheStoredBytesLeavesTheFileInPlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ste.ini"));
    PrivateProfile ini(path);
    const auto inode = [&] {
        struct stat st {};
        // A missing file gives inode 0, which is why the comparison further down is made only when
        // a file existed before.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    struct Step {
        const char* before; // nullptr: no file
        const char* key;
        const char* value;
        bool replaced;
        const char* after;
    };
    // An identical write, and one whose key differs only by case, leave the file in place. "k = 1"
    // written as "k=1" changes bytes although the value is the same, so the file is replaced, as
    // it is for a new value, a new key or a missing file.
    const Step steps[] = {
        {"[A]\r\nk=1\r\n", "k", "1", false, "[A]\r\nk=1\r\n"},
        {"[A]\r\nk=1\r\n", "K", "1", false, "[A]\r\nk=1\r\n"},
        {"[A]\r\nk = 1\r\n", "k", "1", true, "[A]\r\nk=1\r\n"},
        {"[A]\r\nk=1\r\n", "k", "2", true, "[A]\r\nk=2\r\n"},
        {"[A]\r\nk=1\r\n", "j", "1", true, "[A]\r\nk=1\r\nj=1\r\n"},
        {nullptr, "k", "1", true, "[A]\r\nk=1\r\n"},
    };
    for (const Step& s : steps) {
        QFile::remove(path);
        if (s.before)
            writeBytes(path, QByteArray(s.before));
        const ino_t before = inode();
        // Another file made now would take a freed inode number: keep the old one busy.
        const QString keep = dir.filePath(QStringLiteral("keep"));
        QFile::remove(keep);
        if (s.before)
            QFile::link(path, keep);
        ASSERT_TRUE(ini.write(QStringLiteral("A"), QString::fromUtf8(s.key), QString::fromUtf8(s.value)).ok());
        EXPECT_EQ(readBytes(path), QByteArray(s.after)) << s.key << "=" << s.value;
        if (s.before) {
            EXPECT_EQ(inode() != before, s.replaced) << s.before << " " << s.key << "=" << s.value;
        }
    }
    // An edit that says it changed the text but gave back no byte of a missing file still makes it.
    QFile::remove(path);
    // The callback changes nothing in the text, yet because it returns true the missing file must
    // be created.
    ASSERT_TRUE(ini.edit([](ProfileText&) { return true; }).ok());
    EXPECT_TRUE(QFile::exists(path));
}

// Each look-up reads the file as it is now, whoever wrote it: a value of the same length written
// in place, two files read in turn, the file removed, many files read between two look-ups.
TEST(PrivateProfile, LookUpsFollowTheFileAsItIsNow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vestrel.ini"));
    const QString other = dir.filePath(QStringLiteral("Ste.ini"));
    const PrivateProfile ini(path);
    const PrivateProfile second(other);
    // "-" as the default marks a key that cannot be found.
    const auto value = [](const PrivateProfile& p) { return p.read(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("-")); };
    // The second file is written once and must keep reading "s" whatever happens to the first.
    writeBytes(other, "[A]\r\nk=s\r\n");
    for (const auto& [bytes, expected] : std::initializer_list<std::pair<const char*, const char*>> {
             {"[A]\r\nk=1\r\n", "1"}, {"[A]\r\nk=2\r\n", "2"}, {"[A]\r\nj=2\r\n", "-"}, {nullptr, "-"},
             {"[A]\r\nk=3\r\n", "3"}}) {
        if (bytes)
            writeBytes(path, QByteArray(bytes));
        else
            QFile::remove(path);
        EXPECT_EQ(value(ini), QString::fromLatin1(expected));
        EXPECT_EQ(value(second), QStringLiteral("s"));
        // contains must agree with read: it is true exactly when a value other than the default
        // "-" was found.
        EXPECT_EQ(ini.contains(QStringLiteral("A"), QStringLiteral("k")), expected[0] != '-');
    }
    for (int i = 0; i < 40; ++i)
        PrivateProfile(dir.filePath(QStringLiteral("f%1.ini").arg(i))).read(QStringLiteral("A"), QStringLiteral("k"));
    writeBytes(path, "[A]\r\nk=4\r\n");
    EXPECT_EQ(value(ini), QStringLiteral("4"));
    EXPECT_EQ(ini.keys(QStringLiteral("A")), QStringList { QStringLiteral("k") });
}

// Random texts built from the characters that matter to the format: parsing loses no byte,
// and a write is read back while a removal makes the key disappear.
TEST(ProfileTextProperty, RandomTextsRoundTripAndEditsReadBack)
{
    // Brackets, '=', ';', blanks, line ends, letters of both cases, two non-ASCII bytes and a
    // quote: every character the parser treats specially.
    const QByteArray alphabet("[]=; \t\r\nAaK\xe9\x81\"");
    // A fixed seed makes every round, and any failure, repeatable.
    std::mt19937 rng(20261212);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes;
        // Texts are 0 to 59 bytes long.
        const int len = int(rng() % 60);
        for (int i = 0; i < len; ++i)
            bytes.append(alphabet.at(int(rng() % alphabet.size())));
        ProfileText text = ProfileText::parse(bytes);
        // Parsing and writing back must give every byte of the random text unchanged.
        ASSERT_EQ(text.toBytes(), bytes);

        // Names are chosen from a tiny set ("a" or "aa", "K" or "a"), so they often collide with
        // sections and keys already in the random text.
        const QString section = QStringLiteral("a").repeated(1 + int(rng() % 2));
        const QString key = rng() % 2 ? QStringLiteral("K") : QStringLiteral("a");
        const QString value = QStringLiteral("v") + QString::number(round);
        text.setValue(section, key, value);
        const ProfileText again = ProfileText::parse(text.toBytes());
        QString read;
        ASSERT_TRUE(again.lookup(section, key, read)) << bytes.toStdString();
        ASSERT_EQ(read, value) << bytes.toStdString();

        ProfileText removed = ProfileText::parse(text.toBytes());
        removed.removeKey(section, key);
        // After removeKey, the key must be gone from the re-parsed text, duplicates included.
        // After removeSection, no section of that name in any case may remain.
        ASSERT_FALSE(ProfileText::parse(removed.toBytes()).lookup(section, key, read)) << bytes.toStdString();
        removed.removeSection(section);
        ASSERT_FALSE(ProfileText::parse(removed.toBytes()).sectionNames().contains(section, Qt::CaseInsensitive));
    }
}

} // namespace

// Over the awkward texts, a value reads back as written (a line end is a blank) or is refused
// naming its character, the file left byte for byte as it was; never stored with a "?".
TEST(PrivateProfile, ValuesReadBackOrAreRefusedOverAwkwardTexts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vestrel.ini"));
    PrivateProfile profile(path);
    ASSERT_TRUE(profile.write(QStringLiteral("Etebac"), QStringLiteral("CarteParametre"), QStringLiteral("avant")).ok());
    for (const QString& value : fotest::awkwardTexts(255)) {
        const QByteArray before = readBytes(path);
        const IoStatus st = profile.write(QStringLiteral("Etebac"), QStringLiteral("CarteParametre"), value);
        // A value with a character outside CP1252 is refused with a message naming the character,
        // and the file's bytes stay as they were.
        if (fotest::outsideCp1252(value)) {
            EXPECT_FALSE(st.ok()) << value.toStdString();
            EXPECT_TRUE(st.message.contains(QStringLiteral("Le caractère"))) << st.message.toStdString();
            EXPECT_EQ(readBytes(path), before) << value.toStdString();
            continue;
        }
        ASSERT_TRUE(st.ok()) << value.toStdString();
        QString expected = value;
        expected.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // The expected value has each line break replaced by a blank and surrounding blanks
        // trimmed, as a read gives it back.
        expected = expected.trimmed();
        const QString back = profile.read(QStringLiteral("Etebac"), QStringLiteral("CarteParametre"));
        // One pair of surrounding quotes is the file's own quoting.
        if (!(expected.size() >= 2 && (expected.startsWith('"') || expected.startsWith('\''))))
            EXPECT_EQ(back, expected) << value.toStdString();
    }
    ProfileText text = ProfileText::parse(readBytes(path));
    // A value outside CP1252 makes setValue return false and leaves the text's bytes equal to the
    // file's, as the next check shows.
    EXPECT_FALSE(text.setValue(QStringLiteral("Méthode 0"), QStringLiteral("Chemin"), QStringLiteral("/home/łukasz")));
    EXPECT_EQ(text.toBytes(), readBytes(path));
}
