// The preferences window's logic: rows of a section, their state, pending conditions and
// validation; and the section tree.
#include "app/preferences/PreferenceSheet.h"

#include "app/preferences/PreferenceDefinitionFile.h"
#include "app/preferences/PreferenceStore.h"
#include "app/preferences/PreferenceTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::app;

namespace {

// Builds one definition line. The format "&Oui;&Non;#F" is set only for type "M". A line with an
// empty id is a section title and is made unchangeable (modifiable 0), while every keyed line
// starts changeable (-1). Every line is visible. parPoste and tester take -1 to mark a row as per
// workstation or as checked by the sheet's callback, as MULTIRIB and BANQUEP use them below.
PreferenceDefinition line(const char* id, const char* section, int niv, const char* nom,
    const char* defaut = "", const char* type = "M", const char* condition = "", int parPoste = 0,
    int tester = 0)
{
    PreferenceDefinition d;
    d.id = QString::fromUtf8(id);
    d.section = QString::fromUtf8(section);
    d.niv = niv;
    d.nom = QString::fromUtf8(nom);
    d.defaut = QString::fromUtf8(defaut);
    d.type = QString::fromUtf8(type);
    d.format = d.type == u"M" ? QStringLiteral("&Oui;&Non;#F") : QString();
    d.condition = QString::fromUtf8(condition);
    d.modifiable = d.id.isEmpty() ? 0 : -1;
    d.visible = -1;
    d.parPoste = parPoste;
    d.tester = tester;
    return d;
}

// Each test gets a fresh temporary folder that serves as both the values folder and the
// definitions folder, so Preferen.Dat and StePref.Dat sit side by side; the store is for
// workstation "03".
class PreferenceSheetTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    PreferenceStore store;

    void SetUp() override
    {
        store = PreferenceStore(dir.path(), dir.path(), QStringLiteral("03"));
        // Two title levels: REGLEMENT holds POINTAGE and SAISIE at level 2, and REMISE is a second
        // level-1 title. POINT100 holds only while POINT is A, its default, so it holds until
        // POINT changes. POINTOLE is numeric, MULTIRIB is per workstation, and BANQUEP goes
        // through the check callback.
        std::vector<PreferenceDefinition> defs {
            line("", "REGLEMENT", 1, "Règlement"),
            line("", "REGLEMENT/POINTAGE", 2, "Pointage"),
            line("POINT", "REGLEMENT/POINTAGE", -1, "Pointage", "A"),
            line("POINT100", "REGLEMENT/POINTAGE", -1, "Complet", "O", "M", "POINT=A;"),
            line("POINTOLE", "REGLEMENT/POINTAGE", -1, "Tolérance", "0.5", "N"),
            line("", "REGLEMENT/SAISIE", 2, "Saisie"),
            line("MULTIRIB", "REGLEMENT/SAISIE", -1, "RIB", "O", "M", "", -1),
            line("BANQUEP", "REGLEMENT/SAISIE", -1, "Banque", "", "T", "", 0, -1),
            line("", "REMISE", 1, "Remises"),
            line("REMIS", "REMISE", -1, "Remises", "O"),
        };
        // E10 lies in REMISE but is invisible, so no filter below lists it.
        auto hidden = line("E10", "REMISE", -1, "Caché", "N");
        hidden.visible = 0;
        defs.push_back(hidden);
        // Only definitions exist at first: with no values file, every read starts from a default.
        QFile f(dir.filePath(QStringLiteral("Preferen.Dat")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(PreferenceDefinitionFile::serialize(defs));
    }

    // Titles have no id, so they are listed as '#' followed by their name, which keeps the title
    // "#Pointage" apart from the row "POINT".
    static QStringList ids(const PreferenceSheet& sheet)
    {
        QStringList out;
        for (const auto& r : sheet.rows())
            out << (r.definition.id.isEmpty() ? u'#' + r.definition.nom : r.definition.id);
        return out;
    }
};

TEST_F(PreferenceSheetTest, SectionFilterKeepsVisibleLinesOfTheSectionsAndBelow)
{
    struct Case {
        const char* filter;
        QStringList rows;
    } cases[] = {
        { "",
            { "#Règlement", "#Pointage", "POINT", "POINT100", "POINTOLE", "#Saisie", "MULTIRIB", "BANQUEP",
                "#Remises", "REMIS" } },
        { "reglement/pointage", { "#Pointage", "POINT", "POINT100", "POINTOLE" } },
        { "REMISE", { "#Remises", "REMIS" } },
        { "REMISE@REGLEMENT/SAISIE", { "#Saisie", "MULTIRIB", "BANQUEP", "#Remises", "REMIS" } },
        { "ISE", {} }, // a name is matched whole or as the start of a section
    };
    // Rows keep the definitions' order, not the filter's: "REMISE@REGLEMENT/SAISIE" gives Saisie's
    // rows before Remises. A section name matches regardless of case and brings its subsections
    // with it, and an empty filter keeps every visible line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // A new sheet with the interface right for each case, so the filter is the only thing that
        // differs.
        PreferenceSheet sheet(store, true);
        sheet.setSection(QString::fromUtf8(c.filter));
        sheet.fill();
        EXPECT_EQ(ids(sheet), c.rows);
    }
}

TEST_F(PreferenceSheetTest, RowStateFollowsRightsFlagsAndConditions)
{
    // Values stored before fill: POINT=M breaks POINT100's condition, and POINTOLE is stored with
    // a dot.
    QFile f(dir.filePath(QStringLiteral("StePref.Dat")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[POINT]M\r\n[POINTOLE]1.25\r\n");
    f.close();

    PreferenceSheet admin(store, true);
    admin.setSection(QStringLiteral("REGLEMENT"));
    admin.fill();
    const auto& r = admin.rows();
    // The eight rows of REGLEMENT are 0 Règlement, 1 Pointage, 2 POINT, 3 POINT100, 4 POINTOLE, 5
    // Saisie, 6 MULTIRIB, 7 BANQUEP; the other tests use these indexes.
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(admin.labelStyle(0), RowLabelStyle::Title);
    EXPECT_FALSE(r[0].acceptsInput());
    EXPECT_EQ(r[2].value, QStringLiteral("M"));
    EXPECT_FALSE(r[3].conditionHolds); // POINT100 needs POINT=A
    EXPECT_FALSE(r[3].acceptsInput());
    EXPECT_EQ(r[4].value, QStringLiteral("1,25")); // a number is shown with a comma
    // Type "N" gives entry type 1, while the definition tests show type "T" giving 0.
    EXPECT_EQ(r[4].entryType, 1);
    EXPECT_EQ(admin.labelStyle(6), RowLabelStyle::PerStation);
    EXPECT_EQ(admin.labelStyle(2), RowLabelStyle::Normal);
    EXPECT_EQ(r[6].value, QStringLiteral("O")); // per-workstation default read and stored

    // Without the interface right, only the per-workstation row 6 is editable; row 2 is a
    // company-wide entry.
    PreferenceSheet user(store, false);
    user.setSection(QStringLiteral("REGLEMENT"));
    user.fill();
    EXPECT_FALSE(user.rows()[2].editable);
    EXPECT_TRUE(user.rows()[6].editable); // only per-workstation lines for a user without right 2
}

TEST_F(PreferenceSheetTest, ChangingAValueRetestsOtherConditionsBeforeValidation)
{
    QStringList checked;
    bool accept = false;
    // The last argument checks rows marked tester. It receives the id, the value before and the
    // value typed, and its result decides whether setValue accepts. The list records every call.
    PreferenceSheet sheet(
        store, true, {}, [&](const QString& id, const QString& oldValue, const QString& newValue) {
            checked << id + u':' + oldValue + u'>' + newValue;
            return accept;
        });
    sheet.setSection(QStringLiteral("REGLEMENT"));
    sheet.fill();
    // There is no values file yet, so POINT is its default A and POINT100's condition holds.
    EXPECT_TRUE(sheet.rows()[3].conditionHolds);
    EXPECT_EQ(sheet.setValue(2, QStringLiteral("M")), PreferenceSheet::EditOutcome::Accepted);
    // The pending POINT=M is tested at once, before anything is stored.
    EXPECT_FALSE(sheet.rows()[3].conditionHolds);
    EXPECT_EQ(store.GetPref(QStringLiteral("POINT")), QStringLiteral("A")); // not stored yet
    // Typing the value the row already has gives Unchanged, not a second change.
    EXPECT_EQ(sheet.setValue(2, QStringLiteral("M")), PreferenceSheet::EditOutcome::Unchanged);

    // BANQUEP is the only row marked tester. When refused, its value stays empty, yet the call is
    // still recorded, so both attempts appear with the empty old value.
    EXPECT_EQ(sheet.setValue(7, QStringLiteral("BNP")), PreferenceSheet::EditOutcome::Refused);
    EXPECT_EQ(sheet.rows()[7].value, QString());
    accept = true;
    EXPECT_EQ(sheet.setValue(7, QStringLiteral("BNP")), PreferenceSheet::EditOutcome::Accepted);
    EXPECT_EQ(checked, (QStringList { "BANQUEP:>BNP", "BANQUEP:>BNP" }));

    // Row 2 goes back to the definition's default A; the title row 0 refuses.
    EXPECT_TRUE(sheet.restoreDefault(2));
    EXPECT_EQ(sheet.rows()[2].value, QStringLiteral("A"));
    EXPECT_FALSE(sheet.restoreDefault(0)); // a title takes no input

    // A number typed with a comma is stored as typed, comma included.
    sheet.setValue(4, QStringLiteral("2,5"));
    sheet.validate();
    EXPECT_EQ(store.GetPref(QStringLiteral("POINT")), QStringLiteral("A"));
    EXPECT_EQ(store.GetPref(QStringLiteral("BANQUEP")), QStringLiteral("BNP"));
    EXPECT_EQ(store.GetPref(QStringLiteral("POINTOLE")), QStringLiteral("2,5"));
    // readValue with true looks only at this station's entry for MULTIRIB.
    EXPECT_EQ(store.readValue(QStringLiteral("MULTIRIB"), true), QStringLiteral("O"));
}

TEST_F(PreferenceSheetTest, ValidationWritesOnlyTheRowsChangedThatTheUserMayChange)
{
    struct Case {
        const char* who;
        bool interfaceRight;
        int row; // the row changed here
        const char* id;
        const char* value;
        bool perStation;
    };
    const Case cases[] = {
        { "without right 2", false, 6, "MULTIRIB", "N", true },
        { "administrator", true, 4, "POINTOLE", "2", false },
    };
    // Both cases share one values file and one store; each case first resets POINT to A through
    // the other store.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        // A second store on the same folders, as station "05". Its writes land in the same values
        // file and stand for another workstation.
        PreferenceStore elsewhere(dir.path(), dir.path(), QStringLiteral("05"));
        elsewhere.PutPref(QStringLiteral("POINT"), QStringLiteral("A"));
        PreferenceSheet sheet(store, c.interfaceRight);
        sheet.setSection(QStringLiteral("REGLEMENT"));
        sheet.fill();
        // A row the user may not change takes no value, whatever calls it.
        EXPECT_EQ(sheet.setValue(2, QStringLiteral("S")),
            c.interfaceRight ? PreferenceSheet::EditOutcome::Accepted : PreferenceSheet::EditOutcome::Refused);
        // The administrator's S then A ends on the value loaded, so POINT counts as unchanged and
        // validate must not write it.
        if (c.interfaceRight)
            sheet.setValue(2, QStringLiteral("A")); // changed, then back: nothing to write
        EXPECT_EQ(sheet.setValue(c.row, QString::fromUtf8(c.value)), PreferenceSheet::EditOutcome::Accepted);
        // Another station changes a row shown here and left alone.
        elsewhere.PutPref(QStringLiteral("POINT"), QStringLiteral("M"));
        elsewhere.PutPref(QStringLiteral("POINT100"), QStringLiteral("N"));
        // validate writes only the changed row. Had it written every row shown, POINT and POINT100
        // would return to the values fill loaded, and the other station's M and N would be lost.
        sheet.validate();
        EXPECT_EQ(store.readValue(QStringLiteral("POINT")), QStringLiteral("M"));
        EXPECT_EQ(store.readValue(QStringLiteral("POINT100")), QStringLiteral("N"));
        // The changed row is written in its own kind: MULTIRIB as this station's entry, POINTOLE
        // as the company's.
        EXPECT_EQ(store.readValue(QString::fromUtf8(c.id), c.perStation), QString::fromUtf8(c.value));
    }
}

// One value the Windows-1252 values file cannot carry stores none of the window's changes: the
// window says the preferences were not saved, and saved they are not, not even by halves.
TEST_F(PreferenceSheetTest, AValueTheFileCannotCarryStoresNoneOfTheChanges)
{
    PreferenceSheet sheet(store, true);
    sheet.setSection(QStringLiteral("REGLEMENT"));
    sheet.fill();
    // POINTOLE's value before validation, to show that the failed validation leaves it as it was.
    const QString before = store.readValue(QStringLiteral("POINTOLE"));
    ASSERT_EQ(sheet.setValue(4, QStringLiteral("3")), PreferenceSheet::EditOutcome::Accepted);
    // Ł is outside Windows-1252. There is no check callback here and setValue accepts the tested
    // row, so the refusal comes from validate, not from setValue.
    ASSERT_EQ(sheet.setValue(7, QString::fromUtf8("Ł1")), PreferenceSheet::EditOutcome::Accepted);
    const fo::win::IoStatus status = sheet.validate();
    EXPECT_FALSE(status.ok());
    // The message names the character between French quotes.
    EXPECT_TRUE(status.message.contains(QString::fromUtf8("« Ł »"))) << status.message.toStdString();
    // Neither the POINTOLE change nor the BANQUEP change is stored.
    EXPECT_EQ(store.readValue(QStringLiteral("POINTOLE")), before);
    EXPECT_EQ(store.readValue(QStringLiteral("BANQUEP")), QString());

    // Put right, both are stored.
    ASSERT_EQ(sheet.setValue(7, QStringLiteral("L1")), PreferenceSheet::EditOutcome::Accepted);
    // The pending changes survived the failed validate, so correcting BANQUEP alone is enough for
    // both to be stored.
    EXPECT_TRUE(sheet.validate().ok());
    EXPECT_EQ(store.readValue(QStringLiteral("POINTOLE")), QStringLiteral("3"));
    EXPECT_EQ(store.readValue(QStringLiteral("BANQUEP")), QStringLiteral("L1"));
}

TEST(PreferenceSheetFormat, CodedListsAndNumbers)
{
    // Expands the key {TIERS} to a list that starts with an apostrophe; any other key comes back
    // unchanged.
    auto expand = [](const QString& key) {
        return key == u"{TIERS}" ? QStringLiteral("'&Client;&Fournisseur") : key;
    };
    // The braced key is replaced by its expansion without the leading apostrophe, and what follows
    // it, here ";#F", is kept.
    EXPECT_EQ(PreferenceSheet::cellFormat(QStringLiteral("{TIERS};#F"), expand),
        QStringLiteral("&Client;&Fournisseur;#F"));
    EXPECT_EQ(PreferenceSheet::cellFormat(QStringLiteral("{TIERS}"), expand),
        QStringLiteral("&Client;&Fournisseur"));
    // A key the expander returns unchanged leaves the format as it was, and a format without
    // braces is untouched.
    EXPECT_EQ(PreferenceSheet::cellFormat(QStringLiteral("{%0}"), expand), QStringLiteral("{%0}"));
    EXPECT_EQ(PreferenceSheet::cellFormat(QStringLiteral("8;M"), expand), QStringLiteral("8;M"));
    // numberText shows a dot as a comma, keeps whole numbers as they are, and shows text that is
    // no number as "0".
    EXPECT_EQ(PreferenceSheet::numberText(QStringLiteral("0.05")), QStringLiteral("0,05"));
    EXPECT_EQ(PreferenceSheet::numberText(QStringLiteral("12")), QStringLiteral("12"));
    EXPECT_EQ(PreferenceSheet::numberText(QStringLiteral("abc")), QStringLiteral("0"));
}

TEST_F(PreferenceSheetTest, TreeItemsIndentFromTheFirstKeptLevel)
{
    // Without a filter there is one item per title: Règlement, Pointage, Saisie, Remises. The
    // indent is the title's level, so Pointage gets 2 and Remises 1, and only Règlement has
    // children.
    auto all = PreferenceTree::build(store);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].text, QStringLiteral("Règlement"));
    EXPECT_TRUE(all[0].hasChildren);
    EXPECT_EQ(all[1].indent, 2);
    EXPECT_FALSE(all[1].hasChildren);
    EXPECT_EQ(all[1].section, QStringLiteral("REGLEMENT/POINTAGE"));
    EXPECT_EQ(all[3].indent, 1);
    EXPECT_FALSE(all[3].hasChildren);

    // Filtered to SAISIE, in any case, its level 2 becomes the first kept level and is shown at
    // indent 1.
    auto saisie = PreferenceTree::build(store, QStringLiteral("saisie"));
    ASSERT_EQ(saisie.size(), 1u);
    EXPECT_EQ(saisie[0].indent, 1);
    EXPECT_EQ(saisie[0].text, QStringLiteral("Saisie"));
    EXPECT_TRUE(PreferenceTree::build(store, QStringLiteral("POINT")).empty()); // whole names only
}

} // namespace

// Two rows are marked unchangeable, one per workstation and one company-wide; neither can be
// edited whichever right the sheet has.
TEST(PreferenceSheetLocks, ARowMarkedUnchangeableIsNeverEditable)
{
    QTemporaryDir dir;
    auto locked = line("VERROU", "REMISE", -1, "Verrouillé", "O", "M", "", -1);
    locked.modifiable = 0;
    auto shared = line("REMIS", "REMISE", -1, "Remises", "O");
    shared.modifiable = 0;
    QFile f(dir.filePath(QStringLiteral("Preferen.Dat")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(PreferenceDefinitionFile::serialize({ line("", "REMISE", 1, "Remises"), locked, shared }));
    f.close();
    PreferenceStore store(dir.path(), dir.path(), QStringLiteral("03"));
    // Neither the administrator nor a user: a workstation's own row is no exception.
    for (bool interfaceRight : { true, false }) {
        PreferenceSheet sheet(store, interfaceRight);
        sheet.setSection(QStringLiteral("REMISE"));
        sheet.fill();
        // The rows are the Remises title, VERROU and REMIS.
        ASSERT_EQ(sheet.rows().size(), 3u);
        EXPECT_FALSE(sheet.rows()[1].editable) << interfaceRight;
        EXPECT_FALSE(sheet.rows()[2].editable) << interfaceRight;
    }
}
