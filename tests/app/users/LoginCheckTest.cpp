// Users table, password hashes, rights scrambling and the login decisions.
#include "app/users/LoginSupport.h"

#include "app/users/LoginCheck.h"
#include "app/users/LoginSession.h"
#include "app/users/UserStore.h"
#include "core/state/ProgramState.h"
#include "core/data/Profiles.h"
#include "core/stations/StationState.h"
#include "core/StationTestSupport.h"
#include "platform/win/CodePage.h"

#include <QFile>
#include <QProcessEnvironment>

using namespace fo::app;
using Outcome = LoginCheck::Outcome;

namespace {

class LoginCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cost is a setting of PasswordHash itself, not of an instance, so every fixture and
        // test that hashes sets it again before hashing.
        PasswordHash::setCost(PasswordHash::Cost::Minimum);
        // Pointing the application profile into the temporary folder makes WriteIni and
        // configuredKey use a file private to the test; TearDown clears it so later tests do not
        // read a folder that no longer exists.
        fo::core::programState().applicationProfile = dir.filePath("Vestrel.ini");
        // The database holds only the SysUtil table that UserStore reads and writes.
        db = fotest::createUsersDatabase(ws, dir.filePath("Vestrel.mdb"));
        store = std::make_unique<UserStore>(db);
    }
    void TearDown() override { fo::core::programState().applicationProfile.clear(); }

    QTemporaryDir dir;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
    std::unique_ptr<UserStore> store;
};

TEST(PasswordHashTest, HashVerifiesAndNeverHoldsThePassword)
{
    PasswordHash::setCost(PasswordHash::Cost::Minimum);
    const QString a = PasswordHash::hash("AB12");
    const QString b = PasswordHash::hash("AB12");
    EXPECT_TRUE(PasswordHash::isHash(a));
    EXPECT_NE(a, QString("AB12"));
    EXPECT_FALSE(a.contains("AB12"));
    // Two hashes of the same password differ, yet each verifies on its own.
    EXPECT_NE(a, b) << "each hash has its own salt";
    EXPECT_LE(a.size(), PasswordHash::StoredSize);
    EXPECT_TRUE(PasswordHash::verify(a, "AB12"));
    EXPECT_FALSE(PasswordHash::verify(a, "AB13"));
    EXPECT_FALSE(PasswordHash::verify(a, ""));
    // An empty password hashes to an empty string, and an empty stored value accepts only an empty
    // password.
    EXPECT_EQ(PasswordHash::hash(""), QString());
    EXPECT_TRUE(PasswordHash::verify("", ""));
    EXPECT_FALSE(PasswordHash::verify("", "X"));
    // A clear or scrambled value is never taken as a hash.
    EXPECT_FALSE(PasswordHash::verify("AB12", "AB12"));
}

// A hash made at Interactive cost still verifies after the cost is lowered, so verify does not
// depend on the current setting.
TEST(PasswordHashTest, InteractiveCostHashesVerifyToo)
{
    PasswordHash::setCost(PasswordHash::Cost::Interactive);
    const QString h = PasswordHash::hash("ZZ");
    PasswordHash::setCost(PasswordHash::Cost::Minimum);
    EXPECT_TRUE(PasswordHash::verify(h, "ZZ"));
    EXPECT_FALSE(PasswordHash::verify(h, "ZY"));
}

TEST_F(LoginCheckTest, ScramblingRoundTripsEveryCodeWithDefaultAndConfiguredKey)
{
    QByteArray all;
    // Codes 32 to 254 are decoded from cp1252, so the text holds every character the scrambler is
    // meant to accept.
    for (int c = 32; c <= 254; ++c)
        all.append(static_cast<char>(c));
    const QString text = fo::win::fromCp1252(all);
    for (const QString& key : {QString(TextScrambler::DefaultKey), QString("AB.CDEfg")}) {
        TextScrambler scrambler(key);
        const auto scrambled = scrambler.scramble(text);
        ASSERT_TRUE(scrambled);
        // Scrambling keeps the length and changes the text, and unscrambling with the same key
        // restores it exactly.
        EXPECT_EQ(scrambled->size(), text.size());
        EXPECT_NE(*scrambled, text);
        EXPECT_EQ(scrambler.unscramble(*scrambled), text) << key.toStdString();
    }
    // The same text under two keys scrambles differently, so the key really takes part.
    EXPECT_NE(TextScrambler(TextScrambler::DefaultKey).scramble("/9/61/"),
              TextScrambler("AB.CDEfg").scramble("/9/61/"));
}

TEST_F(LoginCheckTest, ScramblingKeyComesFromTheApplicationProfile)
{
    fotest::RecordingSink sink;
    // With no key in the profile, the default key is used.
    EXPECT_EQ(TextScrambler::configuredKey(), QString(TextScrambler::DefaultKey));
    const QString withDefault = ScrambleText("/9/61/", sink);
    EXPECT_EQ(withDefault, *TextScrambler(TextScrambler::DefaultKey).scramble("/9/61/"));

    fo::core::WriteIni(TextScrambler::KeySection, TextScrambler::KeyName, "QX.ABCde");
    EXPECT_EQ(TextScrambler::configuredKey(), QString("QX.ABCde"));
    const QString withSetting = ScrambleText("/9/61/", sink);
    EXPECT_NE(withSetting, withDefault);
    EXPECT_EQ(UnscrambleText(withSetting, sink), QString("/9/61/"));

    // A malformed key would make stored rights unreadable: the default holds.
    fo::core::WriteIni(TextScrambler::KeySection, TextScrambler::KeyName, "short");
    EXPECT_EQ(TextScrambler::configuredKey(), QString(TextScrambler::DefaultKey));
    EXPECT_TRUE(sink.errors.isEmpty());

    // A character outside the scrambler's range makes scrambling give an empty string and record
    // the "(CD)" error; a tab, below code 32, does the same when unscrambling and records "(DD)".
    EXPECT_EQ(ScrambleText(QString("a") + QChar(0x4E2D), sink), QString());
    EXPECT_EQ(UnscrambleText(QString("\t"), sink), QString());
    EXPECT_EQ(sink.errors, QStringList({"5| - Droits (CD)", "5| - Droits (DD)"}));
}

TEST_F(LoginCheckTest, StoredRowsHoldAHashAndScrambledRights)
{
    // The password " ab1 " is trimmed and put in capitals before hashing, so the stored hash
    // verifies "AB1".
    ASSERT_TRUE(store->writeUser("ALICE", " ab1 ", "/9/61/"));
    auto rs = db->OpenRecordset("SysUtil", fo::dao::dbOpenTable);
    const QString code = rs->value("CodeUtil").toString();
    EXPECT_TRUE(PasswordHash::isHash(code));
    EXPECT_TRUE(PasswordHash::verify(code, "AB1"));
    // The rights are stored scrambled, and both rightsText and ReadScrambledField give back the
    // plain text.
    EXPECT_NE(rs->value("Droits").toString(), QString("/9/61/"));
    EXPECT_EQ(store->rightsText("ALICE"), QString("/9/61/"));
    EXPECT_EQ(ReadScrambledField(*rs, "Droits", fo::core::MessageSink::silent()), QString("/9/61/"));
}

TEST_F(LoginCheckTest, EmptyTableAndEmptyCompanyPasswordGrantWithoutWindow)
{
    LoginCheck check(*store);
    // With an empty users table there is no protection at all: begin grants at once and the rights
    // are empty.
    EXPECT_TRUE(check.begin("ALICE"));
    EXPECT_EQ(check.mode(), ProtectionMode::None);
    EXPECT_TRUE(check.accepted());
    EXPECT_EQ(check.rightsText(), QString());

    ASSERT_TRUE(store->writeCompanyPassword(""));
    // A company password that is set but empty also grants at once, in CompanyPassword mode and
    // with no user name.
    EXPECT_TRUE(check.begin("ALICE"));
    EXPECT_EQ(check.mode(), ProtectionMode::CompanyPassword);
    EXPECT_EQ(check.user(), QString());
}

TEST_F(LoginCheckTest, CompanyPasswordAsksNoNameAndRefusesAfterThreeAttempts)
{
    ASSERT_TRUE(store->writeCompanyPassword("soc"));
    LoginCheck check(*store);
    // begin returns false when the window must ask; in company mode it asks no name and shows
    // none.
    EXPECT_FALSE(check.begin("ALICE"));
    EXPECT_FALSE(check.asksName());
    EXPECT_EQ(check.shownName(), QString());
    EXPECT_EQ(check.validate("", "x"), Outcome::WrongPassword);
    EXPECT_EQ(check.validate("", "soc "), Outcome::Accepted) << "trimmed, compared in capitals";
    EXPECT_EQ(check.user(), QString());
    EXPECT_EQ(check.password(), QString("SOC"));

    // begin starts a new count of attempts: the earlier wrong try does not count here, and the
    // third wrong password ends as Refused instead of WrongPassword.
    EXPECT_FALSE(check.begin(""));
    EXPECT_EQ(check.validate("", "A"), Outcome::WrongPassword);
    EXPECT_EQ(check.validate("", "B"), Outcome::WrongPassword);
    EXPECT_EQ(check.validate("", "C"), Outcome::Refused);
    // Once refused, the check stays refused, even for the right password.
    EXPECT_EQ(check.validate("", "SOC"), Outcome::Refused) << "no fourth attempt";
    EXPECT_FALSE(check.accepted());
}

TEST_F(LoginCheckTest, NameAndPasswordAreCheckedTogether)
{
    ASSERT_TRUE(store->writeUser("ALICE", "AAAA", "/9/"));
    ASSERT_TRUE(store->writeUser("BOB", "BBBB", ""));
    ASSERT_TRUE(store->writeUser("EVE", "", "/1/2/"));
    LoginCheck check(*store);
    EXPECT_FALSE(check.begin("ZOE"));
    // A last user who is not in the table is not shown, while a known one (BOB) is.
    EXPECT_EQ(check.shownName(), QString()) << "a last user no longer known is not shown";
    EXPECT_FALSE(check.begin("BOB"));
    EXPECT_EQ(check.shownName(), QString("BOB"));

    EXPECT_EQ(check.validate("", "BBBB"), Outcome::NameRequired);
    // A missing name is answered without using up an attempt.
    EXPECT_EQ(check.attempts(), 0);
    // The first user's password with another or an unknown name.
    EXPECT_EQ(check.validate("ALICE", "BBBB"), Outcome::WrongPassword);
    EXPECT_EQ(check.validate("NOBODY", ""), Outcome::UnknownUser);
    EXPECT_FALSE(check.accepted());
    EXPECT_EQ(check.validate("ALICE", "AAAA"), Outcome::Accepted);
    EXPECT_EQ(check.user(), QString("ALICE"));
    EXPECT_EQ(check.rightsText(), QString("/9/"));

    EXPECT_FALSE(check.begin(""));
    EXPECT_EQ(check.validate("EVE", "X"), Outcome::WrongPassword);
    // The name is trimmed before lookup, and a user stored without a password is accepted with an
    // empty one.
    EXPECT_EQ(check.validate(" EVE ", ""), Outcome::Accepted) << "a user without password";
    EXPECT_EQ(check.rightsText(), QString("/1/2/"));
}

TEST_F(LoginCheckTest, OldScrambledPasswordIsAcceptedOnceAndReplacedByItsHash)
{
    // The row keeps a scrambled password, not a hash, as the old program wrote it.
    fotest::addLegacyUser(*db, "OLD", "PW1");
    EXPECT_FALSE(store->checkPassword("OLD", "PW2"));
    // The old password is compared in capitals; once it matches, the row is rewritten with its
    // hash, which then keeps accepting PW1 and refusing PW2.
    EXPECT_TRUE(store->checkPassword("OLD", "pw1"));
    auto rs = db->OpenRecordset("SysUtil", fo::dao::dbOpenTable);
    EXPECT_TRUE(PasswordHash::isHash(rs->value("CodeUtil").toString()));
    EXPECT_TRUE(store->checkPassword("OLD", "PW1"));
    EXPECT_FALSE(store->checkPassword("OLD", "PW2"));
}

// A stored code the scrambler cannot read (a character out of its range) is no empty password.
TEST_F(LoginCheckTest, UnreadableOldPasswordAcceptsNothing)
{
    auto rs = db->OpenRecordset("SysUtil", fo::dao::dbOpenTable);
    rs->AddNew();
    rs->setValue("Nom", fo::vb::Variant(QString("BAD")));
    rs->setValue("CodeUtil", fo::vb::Variant(QString("\tX")));
    rs->Update();
    EXPECT_FALSE(store->checkPassword("BAD", ""));
    // Neither empty nor blank input matches a code that cannot be unscrambled, nor does the
    // command-line login.
    EXPECT_FALSE(store->checkPassword("BAD", "   "));
    EXPECT_FALSE(CheckCommandLineLogin(*store, "BAD", "").accepted);
}

TEST_F(LoginCheckTest, CommandLineLoginNeedsTheUsersOwnPassword)
{
    ASSERT_TRUE(store->writeUser("ALICE", "AAAA", "/9/"));
    ASSERT_TRUE(store->writeUser("BOB", "BBBB", ""));
    struct Case {
        const char* user;
        const char* password;
        bool accepted;
        const char* currentUser;
    } cases[] = {
        {"", "", true, ""},
        {"ALICE", "AAAA", true, "ALICE"},
        {"alice", "aaaa", true, "ALICE"},
        {"ALICE", "BBBB", false, ""},
        {"ALICE", "", false, ""},
        {"NOBODY", "", false, ""},
    };
    // An empty name and password pass with no current user; a named login needs that user's own
    // password, the case of both is ignored, and the user comes back in capitals.
    for (const Case& c : cases) {
        const auto result = CheckCommandLineLogin(*store, c.user, c.password);
        EXPECT_EQ(result.accepted, c.accepted) << c.user << ":" << c.password;
        EXPECT_EQ(result.user, QString(c.currentUser));
    }
    EXPECT_EQ(CheckCommandLineLogin(*store, "ALICE", "AAAA").rightsText, QString("/9/"));
}

TEST_F(LoginCheckTest, LastUserIsKeptPerWorkstationAndCompany)
{
    // The program and station states are shared across tests, so the station number is saved here
    // and restored at the end.
    auto& program = fo::core::programState();
    auto& station = fo::core::stationState();
    const QString savedStation = station.stationNumber;
    program.companyProfile = dir.filePath("A/Ste.ini");
    QDir(dir.path()).mkpath("A");
    QDir(dir.path()).mkpath("B");
    station.stationNumber = "03";
    WriteLastUser("ALICE");
    station.stationNumber = "04";
    WriteLastUser("BOB");
    EXPECT_EQ(ReadLastUser(), QString("BOB"));
    station.stationNumber = "03";
    EXPECT_EQ(ReadLastUser(), QString("ALICE"));
    // The last user is kept in the company profile, in a section named after the station number,
    // "Poste : 03", under "Utilisateur".
    EXPECT_EQ(fo::core::ReadCompanyIni("Poste : 03", "Utilisateur"), QString("ALICE"));
    program.companyProfile = dir.filePath("B/Ste.ini");
    // Another company's folder holds no last user for the same station.
    EXPECT_EQ(ReadLastUser(), QString());
    program.companyProfile.clear();
    station.stationNumber = savedStation;
}

TEST(LoginHandOverTest, PasswordTravelsInTheEnvironmentOnly)
{
    const auto env = LinkedProgramEnvironment("ALICE", "AAAA");
    // The environment value joins name and password with a colon.
    EXPECT_EQ(env.value(LoginEnvironmentVariable), QString("ALICE:AAAA"));

    const auto request = LinkedProgramRequest("/opt/gest/GE.Exe", "ALICE", "AAAA", "/data/SOC/");
    EXPECT_EQ(request.arguments, QStringList({"/Uti:ALICE", "/DerSoc:/data/SOC/"}));
    // The command line carries only the user and the company folder; the password goes in the
    // environment alone.
    EXPECT_FALSE(request.arguments.join(' ').contains("AAAA"));
    EXPECT_EQ(request.environment.value(LoginEnvironmentVariable), QString("ALICE:AAAA"));

    QString user, password;
    qunsetenv(LoginEnvironmentVariable);
    EXPECT_FALSE(LoginFromEnvironment(user, password));
    // Reading splits at the first colon only, trims the password and puts both parts in capitals:
    // "alice: aa:b " gives ALICE and AA:B.
    qputenv(LoginEnvironmentVariable, "alice: aa:b ");
    EXPECT_TRUE(LoginFromEnvironment(user, password));
    EXPECT_EQ(user, QString("ALICE"));
    EXPECT_EQ(password, QString("AA:B"));
    // A value without a colon is read as a name with an empty password.
    qputenv(LoginEnvironmentVariable, "BOB");
    EXPECT_TRUE(LoginFromEnvironment(user, password));
    EXPECT_EQ(user, QString("BOB"));
    EXPECT_EQ(password, QString());
    qunsetenv(LoginEnvironmentVariable);
}

} // namespace
