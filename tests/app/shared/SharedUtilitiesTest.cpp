// Shared utilities without a database: padding and text helpers, RIB keys, the arithmetic
// evaluator, output choices, parameter-set checks, preference checks and the wait state.
#include "core/ErrorTestSupport.h"
#include "app/shared/CurrencyChoiceField.h"
#include "app/shared/EvaluateArithmetic.h"
#include "app/shared/FormPlacement.h"
#include "app/shared/IsInsideContainer.h"
#include "app/shared/OutputChoice.h"
#include "app/shared/PleaseWait.h"
#include "app/preferences/PreferenceAccounts.h"
#include "app/shared/RibKey.h"
#include "app/shared/SharedUtilityServices.h"
#include "app/shared/TextUtilities.h"
#include "core/state/ProgramState.h"
#include "core/data/Profiles.h"

#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::app;
using fo::vb::Variant;

namespace {

// Preferences in memory, messages recorded; every service put back afterwards.
class SharedUtilitiesTest : public ::testing::Test {
protected:
    // Records the messages and status text the helpers report. The tests check `messages` and
    // `status` on it, so each test starts with nothing recorded.
    fotest::RecordedErrorServices errors;
    // Preferences kept in memory, read and written through the hooks wired in SetUp. A key never
    // set reads as an empty QString, because `QMap::value` returns a default value for it.
    QMap<QString, QString> prefs;

    // The services are reset to their defaults before the preference hooks are set, so a hook left
    // by an earlier test cannot reach this one.
    void SetUp() override
    {
        auto& services = sharedUtilityServices();
        services = {};
        services.getPref = [this](const QString& id) { return prefs.value(id); };
        services.putPref = [this](const QString& id, const QString& value) { prefs[id] = value; };
    }
    void TearDown() override
    {
        // The service hooks and the program state are global and outlive the fixture. The output
        // choices and the black-and-white flag that BuildOutputChoice writes are put back here so
        // the next test starts clean.
        sharedUtilityServices() = {};
        fo::core::programState().outputChoices.clear();
        fo::core::programState().blackAndWhite = false;
    }
};

// The key as banks compute it: 97 - ((89 bank + 15 branch + 3 account) mod 97), letters of the
// account turned into digits first.
QString withKey(const QString& bank, const QString& branch, const QString& account)
{
    // RibDigits turns the account's letters into digits before the arithmetic. Eleven digits fit
    // easily in a qint64, as does 89 times a five-digit bank code.
    const qint64 a = RibDigits(account).toLongLong();
    // Worked example for bank 30004, branch 00550 and account 00001578410. 89×30004 + 15×550 +
    // 3×1578410 = 7413836. 7413836 mod 97 = 29, so the key is 97 − 29 = 68. The remainder lies
    // between 0 and 96, so the key lies between 1 and 97.
    const qint64 key = 97 - ((89 * bank.toLongLong() + 15 * branch.toLongLong() + 3 * a) % 97);
    // The key is padded to two digits, so 5 becomes "05". The result is always 5 + 5 + 11 + 2 = 23
    // characters, which is the length CheckRibKey demands.
    return bank + branch + account + QStringLiteral("%1").arg(key, 2, 10, QLatin1Char('0'));
}

} // namespace

// ZeroPad trims spaces first. Padding on the left keeps only the rightmost n characters of a
// longer text ("1234567" becomes "34567"). Padding on the right never cuts a longer text. n = 0
// gives an empty string.
TEST(ZeroPadTest, Table)
{
    struct Case {
        const char* text;
        int n;
        bool left;
        const char* expected;
    };
    const Case cases[] = {
        {"123", 5, true, "00123"},
        {"  12 ", 5, true, "00012"},
        {"1234567", 5, true, "34567"},
        {"", 2, true, "00"},
        {"12", 5, false, "12000"},
        {"12345", 5, false, "12345"},
        {"1234567", 5, false, "1234567"},
        {"AB", 0, true, ""},
    };
    // Streaming the case into the failure message names the row that failed.
    for (const Case& c : cases)
        EXPECT_EQ(ZeroPad(QString::fromUtf8(c.text), c.n, c.left), QString::fromUtf8(c.expected))
            << c.text << " " << c.n << " " << c.left;
}

TEST(TextUtilitiesTest, ClipStripDecimalsTabStops)
{
    // A null Variant and an empty Variant both clip to an empty string.
    EXPECT_EQ(ClipText(3, Variant::null()), "");
    EXPECT_EQ(ClipText(3, Variant()), "");
    EXPECT_EQ(ClipText(3, Variant("abcdef")), "abc");
    // A double is written with a comma as the decimal separator, so 12.5 becomes "12,5", and its 4
    // characters fit within 10.
    EXPECT_EQ(ClipText(10, Variant(12.5)), "12,5");

    // StripAccents upper-cases the text as well as dropping the accents, and keeps punctuation and
    // spaces.
    EXPECT_EQ(StripAccents(QStringLiteral("Crédit à Noël, çà")), "CREDIT A NOEL, CA");
    EXPECT_EQ(StripAccents(QStringLiteral("ÀÝÑ")), "AYN");

    // "X" in either case stands for the company's decimals, which come from this hook. A number is
    // taken as given, whether it arrives as text or as an integer.
    sharedUtilityServices().companyDecimals = [] { return 2; };
    EXPECT_EQ(DecimalsFromText(Variant("X")), 2);
    EXPECT_EQ(DecimalsFromText(Variant("x")), 2);
    EXPECT_EQ(DecimalsFromText(Variant("3")), 3);
    EXPECT_EQ(DecimalsFromText(Variant(int32_t(4))), 4);
    // This plain TEST has no fixture to reset the services, so it clears them itself. With no
    // hook, "X" gives 0.
    sharedUtilityServices() = {};
    EXPECT_EQ(DecimalsFromText(Variant("X")), 0);

    // The text is split on semicolons and each piece is trimmed. Empty and non-numeric pieces are
    // dropped, and the rest keep their order.
    EXPECT_EQ(TabStopsFromText(QStringLiteral(" 10; 20;;x;35 ")), (std::vector<int> {10, 20, 35}));
    EXPECT_TRUE(TabStopsFromText(QString()).empty());
    // TabStops puts its first argument ahead of the given stops.
    EXPECT_EQ(TabStops(5, {10, 20}), (std::vector<int> {5, 10, 20}));
}

TEST_F(SharedUtilitiesTest, RibKeysComputedByTheBankRuleAreValid)
{
    // Accounts holding letters, in several places, must pass the same way as all-digit ones. The
    // last literal is a 23-character RIB with a letter in its account.
    const QString ribs[] = {
        withKey("30004", "00550", "00001578410"),
        withKey("20041", "01005", "0500013M026"),
        withKey("11315", "00001", "30000112233"),
        withKey("10107", "00175", "ABCDEFGHIJK"),
        withKey("30002", "00123", "STUVWXYZ123"),
        QStringLiteral("30004005500000157841Z41"),
    };
    for (const QString& rib : ribs) {
        EXPECT_TRUE(CheckRibKey(rib, true)) << rib.toStdString();
        QString wrong = rib;
        // Replaces the two key characters at position 21 with the key plus one, modulo 100, so 68
        // becomes 69 and 99 becomes 00. Any key other than the right one must fail.
        wrong.replace(21, 2, QStringLiteral("%1").arg((rib.mid(21).toInt() + 1) % 100, 2, 10, QLatin1Char('0')));
        EXPECT_FALSE(CheckRibKey(wrong, false)) << wrong.toStdString();
    }
    EXPECT_TRUE(errors.messages.isEmpty());
    // Lower-case letters read as their capitals.
    EXPECT_TRUE(CheckRibKey(QStringLiteral("20041010050500013m02606"), false));
}

TEST_F(SharedUtilitiesTest, RibRefusalsAndMessages)
{
    const QString wrongKey = QStringLiteral("!#@ La clé RIB ne Correspond pas aux Références du Compte Bancaire @"
                                            " (Code Banque, Guichet, N° de Compte) @|Attention");
    // Strings of 23 identical digits, all nines or all zeros, pass the check and report nothing.
    EXPECT_TRUE(CheckRibKey(QString(23, QLatin1Char('9')), true));
    EXPECT_TRUE(CheckRibKey(QString(23, QLatin1Char('0')), true));
    EXPECT_TRUE(errors.messages.isEmpty());

    // A blank string is refused. With reporting off, no message is recorded.
    EXPECT_FALSE(CheckRibKey(QStringLiteral("   "), false));
    EXPECT_TRUE(errors.messages.isEmpty());
    // An empty RIB with reporting on records the "not filled in" message, which lists the four
    // fields.
    EXPECT_FALSE(CheckRibKey(QString(), true));
    EXPECT_EQ(errors.messages.value(0), QStringLiteral("!#@ Le RIB n'est pas renseigné.@"
                                                       " (Code Banque, Guichet, N° de Compte;Clef RIB) @|Attention"));

    // A multiple of 97 that is not 23 characters long, or holds other signs, is no RIB.
    const QString valid = QStringLiteral("30004005500000157841Z41");
    // "97", 22 zeros, 24 zeros, and a valid RIB with a space or a dash in place of its eleventh
    // character. Each one is refused.
    const QString malformed[] = {QStringLiteral("97"), QString(22, QLatin1Char('0')), QString(24, QLatin1Char('0')),
        valid.left(10) + QLatin1Char(' ') + valid.mid(11), valid.left(10) + QLatin1Char('-') + valid.mid(11)};
    errors.messages.clear();
    for (const QString& text : malformed)
        EXPECT_FALSE(CheckRibKey(text, true)) << text.toStdString();
    // Each of the five refusals records one message, and the first of them is the wrong-key text
    // rather than the not-filled one.
    EXPECT_EQ(errors.messages.size(), 5);
    EXPECT_EQ(errors.messages.value(0), wrongKey);

    // CONTRIB set to "N" turns the check off: text that is short or empty is accepted.
    prefs[QStringLiteral("CONTRIB")] = QStringLiteral("N");
    EXPECT_TRUE(CheckRibKey(QStringLiteral("123"), true));
    EXPECT_TRUE(CheckRibKey(QString(), true));
}

TEST_F(SharedUtilitiesTest, PadRibFields)
{
    // Fields are trimmed, then zero-padded on the left to 5, 5, 11 and 2 digits, so " 301" becomes
    // "00301" and the key "4" becomes "04".
    QString bank = " 301", branch = "55", account = "157841", key = "4";
    PadRibFields(bank, branch, account, key);
    EXPECT_EQ(bank + "|" + branch + "|" + account + "|" + key, "00301|00055|00000157841|04");

    // When bank, branch and account are all zero, all four fields are emptied, the non-zero key
    // "12" included.
    bank = "0", branch = "0", account = "0", key = "12";
    PadRibFields(bank, branch, account, key);
    EXPECT_EQ(bank + "|" + branch + "|" + account + "|" + key, "|||");

    // With the check off (CONTRIB "N"), PadRibFields leaves every field as given.
    prefs[QStringLiteral("CONTRIB")] = QStringLiteral("N");
    bank = "1", branch = "2", account = "3", key = "4";
    PadRibFields(bank, branch, account, key);
    EXPECT_EQ(bank + "|" + branch + "|" + account + "|" + key, "1|2|3|4");
}

// The table checks operator precedence, left-to-right chains (8−3−2 = 3, 12/4/3 = 1), division by
// zero giving its left operand (6/0 = 6), and spaces inside numbers ignored (" 1 0" reads as 10).
// It also checks a minus after an operator (5*-3 = −15), an unreadable operand counting as 0, and
// an empty text giving 0.
TEST(EvaluateArithmeticTest, Table)
{
    struct Case {
        const char* expression;
        double expected;
    };
    const Case cases[] = {
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"8-3-2", 3},
        {"-5+2", -3},
        {"6/0", 6},
        {"12/4/3", 1},
        {"2*3+4*5", 26},
        {"2*(3+4)*5", 70},
        {"((1+2)*(3+4))", 21},
        {" 1 0 + 5", 15},
        {"1.5*2", 3},
        {"5*-3", -15},
        {"abc+2", 2},
        {"7", 7},
        {"", 0},
        {"1+2+3+4+5+6+7+8+9+10+11+12+13+14+15+16+17+18+19+20+21+22+23+24+25", 325},
        {"1*2+1*2+1*2+1*2+1*2+1*2+1*2+1*2+1*2+1*2+1*2+1*2", 24},
    };
    // EXPECT_DOUBLE_EQ compares within four units in the last place, so 1.5*2 and the long sums
    // compare exactly enough.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(EvaluateArithmetic(QString::fromUtf8(c.expression)), c.expected) << c.expression;
}

TEST_F(SharedUtilitiesTest, BuildOutputChoice)
{
    auto& state = fo::core::programState();
    // With no preference set, only the screen entry is offered. The returned text ends in "#F",
    // while the copy kept in the program state has the same slots without "#F".
    EXPECT_EQ(BuildOutputChoice(), "&Ecran;;;;;#F");
    EXPECT_EQ(state.outputChoices, "&Ecran;;;;");
    EXPECT_FALSE(state.blackAndWhite);

    // Turning all five EDIT preferences on fills the careful printer, fast printer and archive
    // slots, and also sets black-and-white.
    for (const char* key : {"EDIT01", "EDIT02", "EDIT03", "EDIT04", "EDIT05"})
        prefs[QString::fromLatin1(key)] = QStringLiteral("O");
    EXPECT_EQ(BuildOutputChoice(), "&Ecran;&Imprimante soignée;Imprimante &rapide;Archi&ve;;#F");
    EXPECT_TRUE(state.blackAndWhite);
    // The arguments (false, true, false) drop the screen slot, fill the fax slot and empty the
    // archive slot. The state copy follows this latest call.
    EXPECT_EQ(BuildOutputChoice(false, true, false), ";&Imprimante soignée;Imprimante &rapide;;Envoi &télécopie;#F");
    EXPECT_EQ(state.outputChoices, ";&Imprimante soignée;Imprimante &rapide;;Envoi &télécopie");

    // With EDIT01 off, the careful printer slot empties, while the fast printer and archive slots
    // stay filled.
    prefs[QStringLiteral("EDIT01")] = QStringLiteral("N");
    EXPECT_EQ(BuildOutputChoice(true, true), "&Ecran;;Imprimante &rapide;Archi&ve;Envoi &télécopie;#F");
}

namespace {

// A list with a settable entry count and selection; it counts how often focus is asked for.
class FakeParamList : public EditionParamList {
public:
    int entries = 0;
    std::optional<qint64> selected;
    int focused = 0;
    int count() const override { return entries; }
    std::optional<qint64> selectedNumber() const override { return selected; }
    void setFocus() override { ++focused; }
};

} // namespace

TEST_F(SharedUtilitiesTest, CheckEditionParamChoice)
{
    QList<std::pair<QString, qint64>> asked;
    // Records every lookup. Only parameter set 3 exists.
    sharedUtilityServices().editionParamExists = [&](const QString& type, qint64 number) {
        asked.append({type, number});
        return number == 3;
    };
    FakeParamList list;
    // The refusals run in order: no entries, then entries without a selection, then a selection
    // that does not exist. Each one records its own message and sets the list's focus.
    EXPECT_FALSE(CheckEditionParamChoice("ECHCLI", list));
    list.entries = 2;
    EXPECT_FALSE(CheckEditionParamChoice("ECHCLI", list));
    list.selected = 7;
    EXPECT_FALSE(CheckEditionParamChoice("ECHCLI", list));
    list.selected = 3;
    EXPECT_TRUE(CheckEditionParamChoice("ECHCLI", list));

    EXPECT_EQ(errors.messages,
        QStringList({"!#Veuillez créer un paramétrage pour cette édition,@(Option Utilitaires/Paramétrages des éditions).|Validation",
            "!Veuillez sélectionner un paramétrage,@dans la liste des paramétrages.|Validation",
            "!#Le numéro de paramétrage n'existe pas.|Validation"}));
    EXPECT_EQ(list.focused, 3);
    // Only the two calls with a selection ask whether the set exists: an empty list or a missing
    // selection is refused first.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.value(0).first, "ECHCLI");

    // Without the report runtime no set exists.
    sharedUtilityServices().editionParamExists = nullptr;
    EXPECT_FALSE(CheckEditionParamChoice("ECHCLI", list));
}

TEST_F(SharedUtilitiesTest, CheckPreferenceAccountsJournalsAndOtherKeys)
{
    QStringList journals;
    // The flag says whether a cash journal is asked for, and the journals list records the code
    // together with the kind.
    sharedUtilityServices().checkJournalCode = [&](const QString& code, bool cash, QObject*) {
        journals << code + (cash ? ":caisse" : ":banque");
        return code == "BQ1" || code == "CA1";
    };
    EXPECT_TRUE(CheckPreferenceAccounts(nullptr, "BANQUEP", "", "BQ1"));
    EXPECT_FALSE(CheckPreferenceAccounts(nullptr, "BQUEFR", "", "ZZ"));
    // The value is trimmed before the lookup, so " CA1 " is looked up as "CA1". CAISSEP and BQUECE
    // ask for cash, BANQUEP and BQUEFR for bank.
    EXPECT_TRUE(CheckPreferenceAccounts(nullptr, "CAISSEP", "", " CA1 "));
    EXPECT_TRUE(CheckPreferenceAccounts(nullptr, "BQUECE", "", "CA1"));
    // With the value in the third argument and the fourth empty, BQUECB succeeds without a lookup,
    // and CMPTBP is accepted without one too. So the journal list holds four entries for six
    // calls.
    EXPECT_TRUE(CheckPreferenceAccounts(nullptr, "BQUECB", "BQ1", ""));
    EXPECT_TRUE(CheckPreferenceAccounts(nullptr, "CMPTBP", "", "n'importe quoi"));
    EXPECT_EQ(journals, QStringList({"BQ1:banque", "ZZ:banque", "CA1:caisse", "CA1:caisse"}));

    // Without the journals no code can be read.
    sharedUtilityServices().checkJournalCode = nullptr;
    EXPECT_FALSE(CheckPreferenceAccounts(nullptr, "BANQUEP", "", "BQ9"));
    // The refusal of "ZZ" recorded nothing here; only the lookup made without a hook adds a
    // message, so the list holds that one alone.
    EXPECT_EQ(errors.messages, QStringList({"!#Le code 'BQ9' n'existe pas.|Banque/caisse"}));
}

TEST_F(SharedUtilitiesTest, CheckPreferenceAccountsArchiveLibrary)
{
    const QString refusal = QStringLiteral("!#L'extension du fichier doit être 'Fae'.@@( Exemple : C:\\Temp\\SauvEdt.Fae )|Erreur Saisie");
    // EDIT07 wants a file ending in .Fae. A .txt path and a blank value each record the same
    // refusal.
    EXPECT_FALSE(CheckPreferenceAccounts(nullptr, "EDIT07", "", "C:\\Temp\\SauvEdt.txt"));
    EXPECT_FALSE(CheckPreferenceAccounts(nullptr, "EDIT07", "", "  "));
    EXPECT_EQ(errors.messages, QStringList({refusal, refusal}));
    // The temporary folder holds the company profile the writes go to, and is removed when the
    // test ends.
    QTemporaryDir folder;
    auto& state = fo::core::programState();
    // The company profile path is global program state, so it is saved here and restored at the
    // end.
    const QString savedProfile = state.companyProfile;
    state.companyProfile = folder.filePath("Ste.ini");
    // The extension is matched without regard to case, and the path is trimmed before it is
    // written under the key CheminSvgDefaut.
    EXPECT_TRUE(CheckPreferenceAccounts(nullptr, "EDIT07", "", " /srv/archive.FAE "));
    EXPECT_EQ(fo::core::ReadCompanyIni("SvgEdition ", "CheminSvgDefaut"), "/srv/archive.FAE");
    // "?" is accepted and stored as it stands, with no extension check.
    EXPECT_TRUE(CheckPreferenceAccounts(nullptr, "EDIT07", "", "?"));
    EXPECT_EQ(fo::core::ReadCompanyIni("SvgEdition ", "CheminSvgDefaut"), "?");
    EXPECT_EQ(errors.messages.size(), 2);
    // A path the Windows-1252 profile cannot carry is refused naming the character, the stored
    // one kept.
    EXPECT_FALSE(CheckPreferenceAccounts(nullptr, "EDIT07", "", QString::fromUtf8("/home/łukasz/archive.FAE")));
    EXPECT_EQ(fo::core::ReadCompanyIni("SvgEdition ", "CheminSvgDefaut"), "?");
    ASSERT_EQ(errors.messages.size(), 3);
    EXPECT_TRUE(errors.messages.last().contains(QString::fromUtf8("« ł »"))) << errors.messages.last().toStdString();
    state.companyProfile = savedProfile;
}

TEST_F(SharedUtilitiesTest, FillModeJournalPrefsCopiesOnlyIntoEmptyKeys)
{
    // Journal keys that already hold a value, BQUEFE and BQUECV, must keep it.
    prefs["CAISSEP"] = "CA1";
    prefs["BANQUEP"] = "BQ1";
    prefs["BQUEFE"] = "CA2";
    prefs["BQUECV"] = "BQ2";
    FillModeJournalPrefs();
    // BQUECE takes the cash journal from CAISSEP; every empty bank key checked below takes
    // BANQUEP's.
    EXPECT_EQ(prefs["BQUECE"], "CA1");
    EXPECT_EQ(prefs["BQUEFE"], "CA2");
    EXPECT_EQ(prefs["BQUECV"], "BQ2");
    for (const char* key : {"BQUECB", "BQUECC", "BQUECP", "BQUECT", "BQUECL", "BQUECR", "BQUEFB", "BQUEFC",
             "BQUEFP", "BQUEFV", "BQUEFT", "BQUEFL", "BQUEFR"})
        EXPECT_EQ(prefs[QString::fromLatin1(key)], "BQ1") << key;
}

TEST_F(SharedUtilitiesTest, PleaseWaitShowsAndClearsTheMessageBar)
{
    QList<bool> pointer;
    // The wait pointer hook records each switch, expected on at Show and off at Hide.
    sharedUtilityServices().waitPointer = [&](bool on) { pointer << on; };
    ShowPleaseWait(QStringLiteral("calcul des soldes"));
    // Show puts a fixed prefix before the given text in the status bar, and Hide empties it.
    EXPECT_EQ(errors.status, "Veuillez patientez Svp... calcul des soldes");
    HidePleaseWait();
    EXPECT_EQ(errors.status, "");
    EXPECT_EQ(pointer, QList<bool>({true, false}));
}

TEST(CurrencyChoiceFieldTest, ChoiceListOrLookup)
{
    auto text = [](const CurrencyFieldSetup& s) {
        // The setup is joined into one line: field type, format, parameter, value, width and
        // label.
        return QStringLiteral("%1|%2|%3|%4|%5|%6").arg(s.typeChamp).arg(s.format, s.param, s.value).arg(s.width).arg(s.label);
    };
    // In currency mode the current currency comes first among the choices. The third argument adds
    // "Tout" first, makes it the value, and sets the width to 720.
    EXPECT_EQ(text(CurrencyChoiceField(false, "F")), "3|&Franc;&Euro;#F||F|0|Monnaie:");
    EXPECT_EQ(text(CurrencyChoiceField(false, "E")), "3|&Euro;&Franc;#F||E|0|Monnaie:");
    EXPECT_EQ(text(CurrencyChoiceField(false, "E", true)), "3|&Tout;&Euro;&Franc;#F||T|720|Monnaie:");
    // In devise mode the field looks the code up instead of offering a list. With the third
    // argument, the parameter becomes "255;R" and the value is empty.
    EXPECT_EQ(text(CurrencyChoiceField(true, "EUR")), "0||A4@CODE Car=M RCH|EUR|0|Devise:");
    EXPECT_EQ(text(CurrencyChoiceField(true, "EUR", true)), "0|255;R|||0|Devise:");
}

TEST(IsInsideContainerTest, StopsAtTheWindow)
{
    QObject top;
    QObject window(&top);
    QObject frame(&window);
    QObject panel(&frame);
    QObject field(&panel);
    QObject outside(&window);
    // True when the container is an ancestor of the object below the window. The window's own
    // parent, and the object itself, do not count.
    EXPECT_TRUE(IsInsideContainer(&window, &field, &frame));
    EXPECT_TRUE(IsInsideContainer(&window, &field, &panel));
    EXPECT_FALSE(IsInsideContainer(&window, &outside, &frame));
    EXPECT_FALSE(IsInsideContainer(&window, &field, &top));
    EXPECT_FALSE(IsInsideContainer(&window, &field, &field));
}

TEST(FormPlacementTest, StoredDefaultAndFittedIntoTheMainWindow)
{
    const QSize area(12000, 8000);
    const QRect own(300, 200, 5000, 3000);
    struct Case {
        const char* name;
        std::optional<QRect> stored;
        QRect expected;
    };
    const Case cases[] = {
        {"stored", QRect(1000, 500, 6000, 4000), QRect(1000, 500, 6000, 4000)},
        {"no row", std::nullopt, QRect(300, 200, 8500, 3945)},
        {"negative origin", QRect(-50, -10, 6000, 4000), QRect(0, 0, 6000, 4000)},
        {"no size", QRect(1000, 500, 0, -5), QRect(1000, 500, 5000, 3000)},
        {"past the right and bottom", QRect(9000, 7000, 6000, 4000), QRect(6000, 4000, 6000, 4000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormPlacement(c.stored, own, 3945, 8500, area), c.expected) << c.name;
    // Width 8000 − 2×60 = 7880. Height 4000 − 100 − 500 = 3400 with the given value, or 4000 −
    // 2×100 = 3800 without it.
    EXPECT_EQ(PanelPlacement(QSize(8000, 4000), QPoint(60, 100), 500), QRect(60, 100, 7880, 3400));
    EXPECT_EQ(PanelPlacement(QSize(8000, 4000), QPoint(60, 100), std::nullopt), QRect(60, 100, 7880, 3800));
}
