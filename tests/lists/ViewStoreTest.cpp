// Stored views: their entry lists, the view manager's writes, SELECT list edits and the search
// criteria.
#include "lists/ViewStore.h"

#include "ListTestSupport.h"
#include "lists/ColumnEdit.h"
#include "lists/ListQueryServices.h"
#include "lists/ListSearch.h"
#include "lists/SavedCriteria.h"
#include "platform/dao/Recordset.h"

#include <gtest/gtest.h>
#include "support/AwkwardTexts.h"

using namespace fo::lists;
using fo::vb::Variant;

namespace {

TEST(ViewEntries, TabsAndLineBreaksInsideEntriesSurvive)
{
    // Each title holds a character the stored form has to carry: a TAB, a line break with CR/LF,
    // an empty entry and a control character.
    const QStringList titles = { QStringLiteral("N°\tpièce"), QStringLiteral("Deux\nlignes\r\n"), QString(),
        QStringLiteral("\x01odd") };
    const QString stored = JoinViewEntries(titles);
    // The stored form ends each entry with one TAB, so the TAB inside the first title must be
    // escaped: four entries give exactly four TABs.
    EXPECT_EQ(titles.size(), stored.count(QLatin1Char('\t')));
    EXPECT_EQ(titles, SplitViewEntries(stored));
    // Entries stored before (no escape) read as they are; text after the last TAB is no entry.
    EXPECT_EQ(QStringList({ "a", "", "b" }), SplitViewEntries(QStringLiteral("a\t\tb\tlost")));
    // Two hundred fifty "x" entries are stored, but only 200 are read back, so the reader stops at
    // 200 entries.
    EXPECT_EQ(200, SplitViewEntries(QString(QStringLiteral("x\t")).repeated(250)).size());

    // The rule's value contains a TAB and a line break, which must survive the serialised rule
    // list.
    ColourRule r;
    r.field = QStringLiteral("[Echeance].[Libelle]");
    r.relation = QStringLiteral("=");
    r.value = QStringLiteral("a\tb\nc");
    r.colour = 255;
    // This rule has a relation but no field, so it is dropped on the way through; that is why only
    // one rule comes back.
    ColourRule noField;
    noField.relation = QStringLiteral("=");
    const auto back = ParseColourRules(SerialiseColourRules({ r, noField }));
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ(r.field, back[0].field);
    EXPECT_EQ(r.value, back[0].value);
    EXPECT_EQ(255, back[0].colour);
}

// Every stored form of a list reads back what its writer wrote, over the awkward texts: view
// entries, colour rules and named criteria (through their table).
TEST(ViewEntries, StoredFormsReadBackOverAwkwardTexts)
{
    // The company database is needed only for the named-criteria table further down.
    liststest::CompanyDatabase company;
    // The same list serves as view entries, as every part of a colour rule, and as the content of
    // the criteria boxes.
    const QStringList awkward = fotest::awkwardTexts(255);
    EXPECT_EQ(awkward, SplitViewEntries(JoinViewEntries(awkward)));

    std::vector<ColourRule> rules;
    long colour = 0;
    for (const QString& t : awkward) {
        ColourRule r;
        // A rule with a blank field would be dropped, as the first test shows, so it gets a real
        // field name; every other text is kept as the field so that it round-trips too.
        r.field = t.trimmed().isEmpty() ? QStringLiteral("[Echeance].[Libelle]") : t;
        r.relation = t;
        r.value = t;
        r.colour = colour;
        // The colours step through 24-bit values: 0, 0x10101, 0x80808, 0x393939 and so on. The
        // mask keeps each value at or below 0xFFFFFF.
        colour = (colour * 7 + 0x10101) & 0xFFFFFF;
        rules.push_back(r);
    }
    // The last rule takes the highest 24-bit colour to check the top of the range.
    rules.back().colour = 0xFFFFFF;
    const auto back = ParseColourRules(SerialiseColourRules(rules));
    ASSERT_EQ(rules.size(), back.size());
    // Each part is compared separately, and the streamed index names the failing rule.
    for (size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i].field, back[i].field) << i;
        EXPECT_EQ(rules[i].relation, back[i].relation) << i;
        EXPECT_EQ(rules[i].value, back[i].value) << i;
        EXPECT_EQ(rules[i].colour, back[i].colour) << i;
    }

    // Criteria are saved in the company database, keyed by list type and name.
    SavedCriteriaStore store(*company.db);
    CriteriaSnapshot snapshot;
    // Each awkward text gets its own box, numbered from 0, as both its text and its tag.
    int box = 0;
    for (const QString& t : awkward) {
        snapshot.texts[box] = t;
        snapshot.tags[box] = t;
        ++box;
    }
    // One name mixes separators, quotes and braces; the other is 100 characters long. Each must
    // save and load under exactly that name.
    for (const QString& name : { QStringLiteral("Critères ; \"a}{b\" | x"), QString(100, QLatin1Char('N')) }) {
        ASSERT_TRUE(store.save(QStringLiteral("LECHC"), name, snapshot));
        const auto loaded = store.load(QStringLiteral("LECHC"), name);
        ASSERT_TRUE(loaded) << name.toStdString();
        EXPECT_EQ(snapshot.texts, loaded->texts);
        EXPECT_EQ(snapshot.tags, loaded->tags);
    }
}

// One row of the SELECT list table: `a` is the insert position, the removed item or the moved
// item; `b` is only the column it is dropped on; `item` is only the inserted text.
struct EditCase {
    const char* name;
    QString statement;
    int op; // 0 insert, 1 remove, 2 move (dropped on column)
    int a, b;
    QString item;
    QString expected;
};

// Items are split only at top-level commas. The commas in "0,00", 'x,y' and 'a, b' split nothing,
// DISTINCT and TOP stay ahead of the first item, and the text from FROM onward is untouched.
TEST(ColumnEditing, SelectListEditedItemByItem)
{
    // The base statement has four items: A, the aliased Format call, the IIf call and [T].[D].
    const QString base
        = QStringLiteral("SELECT A, Format(B, \"0,00\") AS FB, IIf(C > 1, 'x,y', 'z'), [T].[D] FROM T "
                         "WHERE A = 'a, b' ORDER BY A");
    // Every expected result of an edit on `base` ends with this unchanged tail.
    const QString tail = QStringLiteral(" FROM T WHERE A = 'a, b' ORDER BY A");
    // Index 9 is past the last item, so the insert appends. Removing the only item leaves the
    // statement as it was. A drop target of -1 moves the item to the end.
    const std::vector<EditCase> cases = {
        { "insert_first", base, 0, 0, 0, "E",
            "SELECT E, A, Format(B, \"0,00\") AS FB, IIf(C > 1, 'x,y', 'z'), [T].[D]" + tail },
        { "insert_middle", base, 0, 2, 0, "[T].[E]",
            "SELECT A, Format(B, \"0,00\") AS FB, [T].[E], IIf(C > 1, 'x,y', 'z'), [T].[D]" + tail },
        { "insert_past_end", base, 0, 9, 0, "E",
            "SELECT A, Format(B, \"0,00\") AS FB, IIf(C > 1, 'x,y', 'z'), [T].[D], E" + tail },
        { "remove_literal_with_comma", base, 1, 2, 0, "",
            "SELECT A, Format(B, \"0,00\") AS FB, [T].[D]" + tail },
        { "remove_alias", base, 1, 1, 0, "", "SELECT A, IIf(C > 1, 'x,y', 'z'), [T].[D]" + tail },
        { "remove_only_column_refused", "SELECT A FROM T", 1, 0, 0, "", "SELECT A FROM T" },
        { "move_right_neighbour_swaps", base, 2, 0, 1, "",
            "SELECT Format(B, \"0,00\") AS FB, A, IIf(C > 1, 'x,y', 'z'), [T].[D]" + tail },
        { "move_right_far", base, 2, 0, 3, "",
            "SELECT Format(B, \"0,00\") AS FB, IIf(C > 1, 'x,y', 'z'), A, [T].[D]" + tail },
        { "move_left", base, 2, 3, 1, "",
            "SELECT A, [T].[D], Format(B, \"0,00\") AS FB, IIf(C > 1, 'x,y', 'z')" + tail },
        { "move_past_end", base, 2, 1, -1, "",
            "SELECT A, IIf(C > 1, 'x,y', 'z'), [T].[D], Format(B, \"0,00\") AS FB" + tail },
        { "move_on_itself", base, 2, 1, 1, "", base },
        { "distinct_kept_first", "SELECT DISTINCT A, B FROM T", 0, 0, 0, "C",
            "SELECT DISTINCT C, A, B FROM T" },
        { "top_kept_first", "SELECT TOP 10 A, B FROM T", 1, 0, 0, "", "SELECT TOP 10 B FROM T" },
    };
    for (const EditCase& c : cases) {
        QString result;
        if (c.op == 0)
            result = InsertSelectItem(c.statement, c.a, c.item);
        else if (c.op == 1)
            result = RemoveSelectItem(c.statement, c.a);
        else {
            // The item count lets MovedColumnIndex resolve a drop past the end.
            const int count = int(ColumnItems(c.statement).size());
            // The drop target becomes the final index. Dropping 0 on its neighbour 1 gives 1, a
            // swap. Dropping 0 on 3 gives 2, so A lands just before D. Dropping 3 on 1 gives 1.
            // Dropping 1 on -1 gives 3, the last of four.
            const int to = MovedColumnIndex(c.a, c.b, count);
            // A negative index means no move, so the statement is kept as it was.
            result = to < 0 ? c.statement : MoveSelectItem(c.statement, c.a, to);
        }
        // The case name identifies the failing row.
        EXPECT_EQ(c.expected, result) << c.name;
    }
}

TEST(ColumnEditing, EntriesFollowTheirColumnAndPresenceComparesWholeNames)
{
    // Per-column entries use the same index as their SELECT item.
    std::vector<QString> widths = { "10", "20", "30", "40" };
    // MovedColumnIndex(0, 3, 4) is 2, so "10" moves to index 2, between "30" and "40", just as A
    // did in the move_right_far case.
    MoveEntry(widths, 0, MovedColumnIndex(0, 3, 4));
    EXPECT_EQ((std::vector<QString> { "20", "30", "10", "40" }), widths);

    // The three items are a qualified field, an unqualified field with an alias, and a field of
    // another table.
    const QString sql
        = QStringLiteral("SELECT [Echeance].[Libelle], Tiers AS Code, [Client].[Nom] FROM Echeance");
    EXPECT_EQ(0, FindFieldColumn(sql, QStringLiteral("[Echeance].[Libelle]"), QStringLiteral("Echeance")));
    // Unqualified Tiers counts as a field of the default table Echeance, so the alias Code does
    // not hide it: column 1.
    EXPECT_EQ(1, FindFieldColumn(sql, QStringLiteral("[Echeance].[Tiers]"), QStringLiteral("Echeance")));
    // Table and field names compare without regard to case.
    EXPECT_EQ(2, FindFieldColumn(sql, QStringLiteral("[client].[nom]"), QStringLiteral("Echeance")));
    // A name that is only part of another is not present.
    EXPECT_EQ(-1, FindFieldColumn(sql, QStringLiteral("[Echeance].[Lib]"), QStringLiteral("Echeance")));
    // Nom is present only in Client, and the table part must match too.
    EXPECT_EQ(-1, FindFieldColumn(sql, QStringLiteral("[Echeance].[Nom]"), QStringLiteral("Echeance")));
    // Only a lone Table.* item counts as selecting every field; a list with another item beside
    // B.* does not.
    EXPECT_TRUE(SelectsEveryField(QStringLiteral("SELECT Echeance.* FROM Echeance")));
    EXPECT_FALSE(SelectsEveryField(QStringLiteral("SELECT A, B.* FROM B")));

    // Entries of a rewritten statement follow the items that stay.
    EXPECT_EQ(QStringLiteral("\tb\ta\t"),
        RealignViewEntries(QStringLiteral("a\tb\t"), QStringLiteral("SELECT A, B FROM T"),
            QStringLiteral("SELECT C, B, A FROM T")));
}

// The fixture holds two views of type LECHC. One is the built-in view, with an empty name,
// modifiable, initial and with a stored presentation. The other is "Figée", which may not change.
// Their ids go into `standard` and `frozen`.
class Views : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The view tables must exist before the rows below are inserted.
        CreateViewTables(*company.db);
        // The built-in row's presentation is a tab-terminated entry list for totalisable and
        // widths, 1 fixed column, 2 lines per record and parameter type ECH. The copy test checks
        // each of these.
        company.db->Execute(QStringLiteral(
            "INSERT INTO SysVues (TypeVue, [Table], Nom, Sql, Modifiable, [Défaut], TotalisableCol, ColFixe, "
            "Largeurs, nLigParEnreg, ParamType) VALUES ('LECHC', 'Echeance', '', 'SELECT * FROM Echeance', "
            "True, "
            "True, 'True\tFalse\t', 1, '100\t200\t', 2, 'ECH')"));
        // Modifiable False is what makes every write on this view refused.
        company.db->Execute(QStringLiteral(
            "INSERT INTO SysVues (TypeVue, [Table], Nom, Sql, Modifiable, [Défaut]) VALUES ('LECHC', "
            "'Echeance', 'Figée', 'SELECT NumEch FROM Echeance', False, False)"));
        // The view with the empty name is the built-in one; any other is taken as the frozen view.
        for (const ViewRecord& v : store.views())
            (v.name.isEmpty() ? standard : frozen) = v.id;
    }
    int initialCount()
    {
        int n = 0;
        // Counts the views flagged initial; the fixture starts with one.
        for (const ViewRecord& v : store.views())
            n += v.initial ? 1 : 0;
        return n;
    }
    liststest::CompanyDatabase company;
    // The store is declared after `company`, so the database exists when the store is built from
    // it.
    ViewStore store { *company.db, QStringLiteral("LECHC") };
    int standard = -1, frozen = -1;
};

// Views named and presented with awkward texts read back as written: the trimmed name (an
// empty one is the built-in view's and refused), titles, formats and colour rules.
TEST_F(Views, NamesAndPresentationsReadBackOverAwkwardTexts)
{
    const QStringList awkward = fotest::awkwardTexts(50);
    for (const QString& name : awkward) {
        SCOPED_TRACE(name.toStdString());
        // An id of -1 asks for a new view.
        const ViewWrite w = store.writeView(-1, name, QStringLiteral("SELECT * FROM Echeance"), QStringLiteral("Echeance"));
        // A blank name would be the built-in view's, so it is refused with a message starting with
        // "!#".
        if (name.trimmed().isEmpty()) {
            EXPECT_FALSE(w.ok);
            EXPECT_TRUE(w.message.startsWith(QStringLiteral("!#")));
            continue;
        }
        ASSERT_TRUE(w.ok) << w.message.toStdString();
        ViewPresentation look;
        look.titles = awkward;
        look.formats = awkward;
        // The widths cover the extremes 1 and 32767.
        look.widths = { QStringLiteral("1"), QStringLiteral("32767") };
        look.totalisable = { QStringLiteral("True"), QStringLiteral("False") };
        // The rule's value is the untrimmed name, so it shows that values, unlike view names, are
        // not trimmed.
        look.colours = { ColourRule { QStringLiteral("[Echeance].[Libelle]"), QStringLiteral("Comme"), name, 0xFFFFFF } };
        look.fixedColumns = 3;
        look.linesPerRecord = 2;
        ASSERT_TRUE(store.savePresentation(w.id, look).ok);
        ViewRecord back;
        ASSERT_TRUE(store.find(w.id, back));
        // Names are stored trimmed.
        EXPECT_EQ(name.trimmed(), back.name);
        EXPECT_TRUE(SameLook(look, LookOfView(back)));
        EXPECT_EQ(name, LookOfView(back).colours.at(0).value);
    }
}

TEST_F(Views, OneInitialViewAndFullCopies)
{
    // The built-in view starts as initial. Marking the frozen view as initial leaves the count at
    // 1, so the flag moves rather than adding a second initial view.
    ASSERT_TRUE(store.setInitial(frozen, true).ok);
    EXPECT_EQ(1, initialCount());
    ViewRecord v;
    ASSERT_TRUE(store.find(frozen, v));
    EXPECT_TRUE(v.initial);
    // Clearing the flag can leave the type with no initial view at all.
    ASSERT_TRUE(store.setInitial(frozen, false).ok);
    EXPECT_EQ(0, initialCount());
    // An unknown id is refused.
    EXPECT_FALSE(store.setInitial(9999, true).ok);

    // The copy's name is built from "Standard" although the stored name is empty. Every
    // presentation field of the source is kept, but the initial flag is not.
    const ViewWrite copy = store.copyView(standard);
    ASSERT_TRUE(copy.ok);
    ViewRecord c;
    ASSERT_TRUE(store.find(copy.id, c));
    EXPECT_EQ(QStringLiteral("Standard (Copie)"), c.name);
    EXPECT_EQ(QStringLiteral("True\tFalse\t"), c.totalisable);
    EXPECT_EQ(QStringLiteral("100\t200\t"), c.widths);
    EXPECT_EQ(1, c.fixedColumns);
    EXPECT_EQ(2, c.linesPerRecord);
    EXPECT_EQ(QStringLiteral("ECH"), c.paramType);
    EXPECT_TRUE(c.modifiable);
    EXPECT_FALSE(c.initial);
}

// Without the right to change views every write of the store is refused, whichever window or key
// asked for it, also when the right was taken away after the company opened.
TEST_F(Views, WritesNeedTheRightToChangeViews)
{
    // Reads the first column of the first row as a number.
    const auto count = [&](const QString& sql) { return company.db->OpenRecordset(sql)->value(0).toLong(); };
    // Packs the row count and the initial-view count into one number: the fixture gives 2 * 100 +
    // 1 = 201, so a change to either count shows.
    const auto rows = [&] {
        return count(QStringLiteral("SELECT Count(*) FROM SysVues")) * 100
            + count(QStringLiteral("SELECT Count(*) FROM SysVues WHERE [Défaut] <> 0"));
    };
    const long before = rows();
    ViewPresentation p;
    p.widths = QStringList { QStringLiteral("50") };
    const auto refusedAll = [&] {
        // All five writes are made, in order, before the loop checks them; each must fail with the
        // "pas autorisé" message.
        for (const ViewWrite& w : { store.setInitial(frozen, true), store.copyView(standard), store.deleteView(standard),
                 store.writeView(-1, QStringLiteral("Nouvelle"), QStringLiteral("SELECT NumEch FROM Echeance"), QStringLiteral("Echeance")),
                 store.savePresentation(standard, p) }) {
            EXPECT_FALSE(w.ok);
            EXPECT_TRUE(w.message.contains(QStringLiteral("pas autorisé"))) << w.message.toStdString();
        }
    };
    // The list restriction alone refuses the writes.
    SetListRestriction(true);
    refusedAll();
    SetListRestriction(false);
    // A right check returning false refuses them even with the restriction off.
    SetListRightCheck([] { return false; });
    refusedAll();
    // An empty check gives the right back for the rest of the test.
    SetListRightCheck({});
    // Neither refusal wrote a row or moved the initial flag.
    EXPECT_EQ(before, rows());
    // The refused presentation left the built-in view's widths as they were.
    EXPECT_EQ(QStringLiteral("100\t200\t"), [&] { ViewRecord v; store.find(standard, v); return v.widths; }());
    // With the right restored, the same kind of write succeeds.
    EXPECT_TRUE(store.copyView(standard).ok);
}

TEST_F(Views, ViewsThatMayNotChangeAndStatementsThatWrite)
{
    ViewPresentation p;
    p.widths = QStringList({ "5" });
    // A view that may not change refuses its presentation, its statement and its deletion.
    EXPECT_FALSE(store.savePresentation(frozen, p).ok);
    EXPECT_FALSE(store
                     .writeView(frozen, QStringLiteral("x"), QStringLiteral("SELECT Tiers FROM Echeance"),
                         QStringLiteral("Echeance"))
                     .ok);
    EXPECT_FALSE(store.deleteView(frozen).ok);
    ViewRecord v;
    ASSERT_TRUE(store.find(frozen, v));
    // The refused writes left the frozen view's statement and widths untouched.
    EXPECT_EQ(QStringLiteral("SELECT NumEch FROM Echeance"), v.sql);
    EXPECT_TRUE(v.widths.isEmpty());

    // A non-SELECT, a SELECT chained to a DELETE, an UPDATE and a SELECT on an unknown table are
    // all refused with the same message and title.
    for (const char* bad : { "DELETE FROM Echeance", "SELECT * FROM Echeance; DELETE FROM Echeance",
             "UPDATE Echeance SET Montant = 0", "SELECT * FROM Inconnue" }) {
        const ViewWrite w = store.writeView(
            -1, QStringLiteral("Nouvelle"), QString::fromUtf8(bad), QStringLiteral("Echeance"));
        EXPECT_FALSE(w.ok) << bad;
        EXPECT_TRUE(w.message.startsWith(QStringLiteral("!#Erreur dans la formulation de la requête.")))
            << bad;
        EXPECT_EQ(QStringLiteral("Formulation incorrecte"), w.title);
    }
    // None of the refused writes added a view.
    EXPECT_EQ(2u, store.views().size());

    // "Standard" is the built-in view's name: it keeps it (stored empty), no other view takes it,
    // or the type would have two built-in views. A parameter query is accepted.
    const QString parameterQuery
        = QStringLiteral("PARAMETERS [Du] DateTime; SELECT Tiers, Montant FROM Echeance WHERE DateEch >= [Du]");
    // The reserved name is refused in any case, and an empty name is refused with the same
    // message.
    for (const char* name : { "Standard", "standard", "" }) {
        const ViewWrite refused
            = store.writeView(-1, QString::fromUtf8(name), parameterQuery, QStringLiteral("Echeance"));
        EXPECT_FALSE(refused.ok) << name;
        EXPECT_TRUE(refused.message.contains(QStringLiteral("'Standard' est un nom de vue réservé"))) << name;
    }
    EXPECT_EQ(2u, store.views().size());
    // Any other name takes the parameter query.
    const ViewWrite named = store.writeView(-1, QStringLiteral("Du"), parameterQuery, QStringLiteral("Echeance"));
    ASSERT_TRUE(named.ok) << named.message.toStdString();
    // An existing view cannot be renamed to the reserved name either.
    EXPECT_FALSE(store.writeView(named.id, QStringLiteral("STANDARD"), parameterQuery, QStringLiteral("Echeance")).ok);
    // The built-in view may be given the name Standard; it is still stored empty.
    const ViewWrite builtIn
        = store.writeView(standard, QStringLiteral("Standard"), parameterQuery, QStringLiteral("Echeance"));
    ASSERT_TRUE(builtIn.ok) << builtIn.message.toStdString();
    ASSERT_TRUE(store.find(standard, v));
    EXPECT_TRUE(v.name.isEmpty());
    EXPECT_EQ(parameterQuery, v.sql);
}

TEST_F(Views, EditedStatementRealignsTheEntriesAndPresentationRoundTrips)
{
    ViewWrite w = store.writeView(-1, QStringLiteral("Deux"),
        QStringLiteral("SELECT Tiers, Montant FROM Echeance"), QStringLiteral("Echeance"));
    ASSERT_TRUE(w.ok);
    ViewPresentation p;
    p.widths = QStringList({ "50", "60" });
    // A title with a TAB checks the escaping within the stored entries.
    p.titles = QStringList({ "Tiers\tcode", "Montant" });
    p.formats = QStringList({ "", "#,##0.00" });
    p.totalisable = QStringList({ "False", "True" });
    p.fixedColumns = 1;
    p.linesPerRecord = 3;
    ColourRule r;
    r.field = QStringLiteral("[Echeance].[Tiers]");
    r.relation = QStringLiteral("=");
    r.value = QStringLiteral("C1");
    r.colour = 255;
    p.colours = { r };
    ASSERT_TRUE(store.savePresentation(w.id, p).ok);
    // Tiers leaves the statement, Montant moves from index 1 to 0, and the new Libelle gets empty
    // entries.
    ASSERT_TRUE(store
                    .writeView(w.id, QStringLiteral("Deux"),
                        QStringLiteral("SELECT Montant, Libelle FROM Echeance"), QStringLiteral("Echeance"))
                    .ok);
    ViewRecord v;
    ASSERT_TRUE(store.find(w.id, v));
    EXPECT_EQ(QStringList({ "Montant", "" }), SplitViewEntries(v.titles));
    EXPECT_EQ(QStringList({ "60", "" }), SplitViewEntries(v.widths));
    EXPECT_EQ(QStringList({ "True", "" }), SplitViewEntries(v.totalisable));
    // Settings that are not per column, and the colour rules, survive the change of statement even
    // though their field Tiers has left it.
    EXPECT_EQ(3, v.linesPerRecord);
    EXPECT_EQ(1u, ParseColourRules(v.colours).size());
}

// Three rows, A, B and C, read in NumEch order, so a found row's position is 0, 1 or 2.
class Search : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The # date literals are month/day/year.
        company.db->Execute(
            QStringLiteral("INSERT INTO Echeance (Tiers, DateEch, Montant, Libelle, Notes) VALUES "
                           "('A', #01/15/2024#, 12, 'Dupont', 'note longue')"));
        company.db->Execute(
            QStringLiteral("INSERT INTO Echeance (Tiers, DateEch, Montant, Libelle, Notes) VALUES "
                           "('B', #02/15/2024#, 120, 'Durand', 'autre')"));
        company.db->Execute(
            QStringLiteral("INSERT INTO Echeance (Tiers, DateEch, Montant, Libelle, Notes) VALUES "
                           "('C', #03/15/2024#, 7.5, 'L''Hôte', 'note')"));
        rs = company.db->OpenRecordset(
            QStringLiteral("SELECT * FROM Echeance ORDER BY NumEch"), fo::dao::dbOpenDynaset);
    }
    // Positions of every row found, walking forward from the first.
    std::vector<long> walk(const QString& field, int type, int size, const QString& text)
    {
        std::vector<long> found;
        const QString criterion = QuickSearchCriterion(field, type, size, text);
        // Starts from the first row and then asks for the next match until one misses.
        SearchOutcome o = SearchRecordset(*rs, criterion, SearchMove::First);
        while (o.found) {
            found.push_back(o.position);
            o = SearchRecordset(*rs, criterion, SearchMove::Next);
        }
        return found;
    }
    liststest::CompanyDatabase company;
    std::unique_ptr<fo::dao::Recordset> rs;
};

TEST_F(Search, CriteriaByFieldType)
{
    using namespace fo::dao;
    // Text without wildcards matches from the start: "Du" finds Dupont and Durand.
    EXPECT_EQ(std::vector<long>({ 0, 1 }), walk("[Libelle]", dbText, 30, "Du"));
    // With * at both ends, only Durand contains "ran".
    EXPECT_EQ(std::vector<long>({ 1 }), walk("[Libelle]", dbText, 30, "*ran*"));
    // The quote in the typed text is carried into the criterion and finds L'Hôte.
    EXPECT_EQ(std::vector<long>({ 2 }), walk("[Libelle]", dbText, 30, "L'H"));
    // Quotes and OR in the typed text are matched as text, so no row is found.
    EXPECT_EQ(std::vector<long>({}), walk("[Libelle]", dbText, 30, "\" OR 1=1 OR \""));
    // 12 matches the amount 12 only, not 120.
    EXPECT_EQ(std::vector<long>({ 0 }), walk("[Montant]", dbCurrency, 8, "12"));
    // A decimal comma is read as 7.5.
    EXPECT_EQ(std::vector<long>({ 2 }), walk("[Montant]", dbCurrency, 8, "7,5"));
    // A day/month/year date finds the 15 February row.
    EXPECT_EQ(std::vector<long>({ 1 }), walk("[DateEch]", dbDate, 8, "15/02/2024"));
    // Memo notes "note longue" and "note" match, but "autre" does not.
    EXPECT_EQ(std::vector<long>({ 0, 2 }), walk("[Notes]", dbMemo, 0, "note"));
    // Text that is not a number gives no currency criterion.
    EXPECT_EQ(QString(), QuickSearchCriterion("[Montant]", dbCurrency, 8, "douze"));
}

TEST_F(Search, AMissLeavesTheRecordsetWhereItWas)
{
    rs->MoveFirst();
    // The recordset is left on row 1.
    rs->MoveNext();
    const QString criterion = QuickSearchCriterion("[Libelle]", fo::dao::dbText, 30, "Dupont");
    // Dupont is only at row 0, behind the current row, so a forward search misses and the position
    // stays at 1.
    EXPECT_FALSE(SearchRecordset(*rs, criterion, SearchMove::Next).found);
    EXPECT_EQ(1, rs->AbsolutePosition());
    // A malformed criterion is reported as invalid, and the recordset is not moved.
    const SearchOutcome bad = SearchRecordset(*rs, QStringLiteral("[Montant] > AND ("), SearchMove::First);
    EXPECT_TRUE(bad.invalid);
    EXPECT_EQ(1, rs->AbsolutePosition());
}

} // namespace
