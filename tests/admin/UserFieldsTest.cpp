// User-defined fields: entry options written and read back, key letters of a choice list,
// stored values converted when a field changes.
#include "admin/fields/UserFields.h"
#include "platform/dao/TableDef.h"
#include "platform/vb/DateTime.h"

#include <gtest/gtest.h>
#include <optional>
#include "support/QtPrinters.h"
#include "support/TestValues.h"
#include "support/AwkwardTexts.h"

using namespace fo::admin;
using fo::vb::Variant;

namespace {

TEST(UserFields, TablesOfTheListCodes)
{
    EXPECT_EQ(UserFieldTableOfList("LJOURN")->maximum, 9);
    EXPECT_EQ(UserFieldTableOfList("lrglc")->table, "Reglement");
    EXPECT_EQ(UserFieldTableOfList("LECHC")->maximum, 10);
    EXPECT_FALSE(UserFieldTableOfList("LECHF"));
}

TEST(UserFields, FormatsWrittenAndReadBack)
{
    UserFieldOptions text;
    text.length = 12;
    text.capitals = 2;
    text.required = true;
    EXPECT_EQ(BuildFormatSaisie(text), "12;M;O");
    UserFieldOptions back = ParseFormatSaisie("12;M;O", fo::dao::dbText);
    EXPECT_EQ(back.kind, 'T');
    EXPECT_EQ(back.length, 12);
    EXPECT_EQ(back.capitals, 2);
    EXPECT_TRUE(back.required);
    EXPECT_EQ(ParseFormatSaisie("40", fo::dao::dbText).capitals, 3);

    UserFieldOptions number;
    number.kind = 'N';
    number.digitsBefore = 5;
    number.digitsAfter = 1;
    number.minimum = -10.5;
    number.maximum = 99999.9;
    number.thousands = false;
    number.alignLeft = true;
    EXPECT_EQ(BuildFormatSaisie(number), "5.1;<99999.9;>-10.5;B;G;M");
    back = ParseFormatSaisie("5.1;<99999.9;>-10.5;B;G;M", fo::dao::dbDouble);
    EXPECT_EQ(back.kind, 'N');
    EXPECT_EQ(back.digitsBefore, 5);
    EXPECT_EQ(back.digitsAfter, 1);
    EXPECT_DOUBLE_EQ(back.minimum, -10.5);
    EXPECT_DOUBLE_EQ(back.maximum, 99999.9);
    EXPECT_FALSE(back.thousands);
    EXPECT_TRUE(back.alignLeft);

    UserFieldOptions date;
    date.kind = 'D';
    EXPECT_EQ(BuildFormatSaisie(date), "F");
    date.required = true;
    EXPECT_EQ(BuildFormatSaisie(date), " ");
    EXPECT_TRUE(ParseFormatSaisie(" ", fo::dao::dbDate).required);

    UserFieldOptions choice;
    choice.kind = 'C';
    choice.choices = {"&Rouge", "R&ose"};
    EXPECT_EQ(BuildFormatSaisie(choice), "&Rouge;R&ose;");
    back = ParseFormatSaisie("&Rouge;R&ose;", fo::dao::dbText);
    EXPECT_EQ(back.kind, 'C');
    EXPECT_EQ(back.choices, QStringList({"&Rouge", "R&ose"}));
    // A check box is offered as a yes/no choice.
    EXPECT_EQ(ParseFormatSaisie("", fo::dao::dbBoolean).choices, QStringList({"&Oui", "&Non"}));
}

TEST(UserFields, KeyLetters)
{
    struct Case {
        QStringList lines;
        QStringList expected; // empty: refused
    };
    const Case cases[] = {
        {{"Rouge", "Rose", "&Vert"}, {"&Rouge", "R&ose", "&Vert"}},
        // A letter chosen later is reserved before the earlier values take theirs.
        {{"Rose", "&Rouge"}, {"R&ose", "&Rouge"}},
        {{"  Oui ", "", "Non"}, {"&Oui", "&Non"}},
        {{"Vert&", "Violet"}, {"&Vert", "V&iolet"}},
        // Case counts: "r" and "R" are two letters.
        {{"rose", "Rouge"}, {"&rose", "&Rouge"}},
        // Two values claiming one letter, or no letter left: refused.
        {{"&Rouge", "&Rose"}, {}},
        {{"Aa", "aA", "A"}, {}},
        // ";" ends each value in the stored list: a value holding one would come back cut.
        {{"Oui; sous réserve", "Non"}, {}},
        {{"Oui", ";"}, {}},
        // "&" marks the key letter: before a blank it would store a blank, which the entry
        // reads back as no choice at all.
        {{"Noir & Blanc", "Couleur"}, {}},
        {{"Noir &Blanc", "Couleur"}, {"Noir &Blanc", "&Couleur"}},
        // A stored value beginning with "#" ends the list the entry control reads.
        {{"#1", "#2"}, {}},
        {{"#&1", "Autre"}, {}},
        {{"#1", "Autre"}, {"&#1", "&Autre"}},
    };
    for (const Case& c : cases) {
        QString error;
        const auto result = AssignKeyLetters(c.lines, &error);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(result) << c.lines.join(",").toStdString();
            EXPECT_TRUE(error.startsWith("!#"));
        } else {
            ASSERT_TRUE(result) << c.lines.join(",").toStdString();
            EXPECT_EQ(*result, c.expected);
        }
    }
    EXPECT_EQ(KeyLettersOf({"&Rouge", "R&ose", "&Vert"}), "RoV");
}

// A label holding what separates the zones of a stored export selection, or the tab that ends an
// entry's caption, would come back as another zone: refused with a message.
TEST(UserFields, LabelsThatOtherStoredFormsCannotHold)
{
    for (const char* accepted : {"Chantier", "Prix [HT]", "a}", "{b", "R&D", "Montant ; TTC"})
        EXPECT_EQ(UserFieldLabelRefusal(QString::fromUtf8(accepted)), QString()) << accepted;
    for (const char* refused : {"a}{b", "}{", "a\tb"})
        EXPECT_TRUE(UserFieldLabelRefusal(QString::fromUtf8(refused)).startsWith("!#")) << refused;
}

TEST(UserFields, ColumnNames)
{
    EXPECT_TRUE(IsValidColumnName("Couleur"));
    EXPECT_TRUE(IsValidColumnName("Référence"));
    for (const QString& bad : {QString(), QString("Nom1"), QString("A B"), QString("X]; DROP"), QString(31, 'a')})
        EXPECT_FALSE(IsValidColumnName(bad)) << bad.toStdString();
}

TEST(UserFields, ValuesConvertedOnChange)
{
    UserFieldOptions text;
    text.length = 10;
    text.capitals = 3;
    EXPECT_EQ(ConvertUserFieldValue(Variant("abcdefghijklmnop"), text).toString(), "abcdefghij");
    text.capitals = 2;
    EXPECT_EQ(ConvertUserFieldValue(Variant("abcdefghijklmnop"), text).toString(), "ABCDEFGHIJ");
    text.capitals = 1;
    EXPECT_EQ(ConvertUserFieldValue(Variant("élan"), text).toString(), "Élan");

    UserFieldOptions number;
    number.kind = 'N';
    struct NumberCase {
        double value;
        int before, after;
        double minimum, maximum;
        bool fits;
    };
    const NumberCase cases[] = {
        {12345.678, 4, 2, 0, 0, false}, {123.4, 3, 1, 0, 0, true},  {123.45, 3, 1, 0, 0, false},
        {-99.5, 2, 1, 0, 0, true},      {0.25, 0, 2, 0, 0, true},   {50, 3, 0, 0, 40, false},
        {-5, 3, 0, -10, 40, true},      {-11, 3, 0, -10, 40, false},
    };
    for (const NumberCase& c : cases) {
        number.digitsBefore = c.before;
        number.digitsAfter = c.after;
        number.minimum = c.minimum;
        number.maximum = c.maximum;
        const Variant out = ConvertUserFieldValue(Variant(c.value), number);
        EXPECT_EQ(!out.isNull(), c.fits) << c.value;
        if (c.fits) {
            EXPECT_DOUBLE_EQ(out.toDouble(), c.value);
        }
    }
    number.digitsBefore = 3;
    number.digitsAfter = 2;
    number.minimum = number.maximum = 0;
    EXPECT_DOUBLE_EQ(ConvertUserFieldValue(Variant("12.5"), number).toDouble(), 12.5);
    EXPECT_TRUE(ConvertUserFieldValue(Variant("douze"), number).isNull());
    // A text column turned into numbers: what was typed with the decimal comma, as the program
    // reads numbers everywhere, keeps its value.
    struct TextCase {
        const char* text;
        std::optional<double> number;
    };
    const TextCase texts[] = {
        {"12,5", 12.5}, {"0,75", 0.75}, {"-3,25", -3.25}, {" 12,5 ", 12.5},
        {"12.5", 12.5}, {"-0.5", -0.5}, {"7", 7}, {"12,5,3", std::nullopt}, {"12,5.3", std::nullopt},
        {"12,555", std::nullopt}, {"1234,5", std::nullopt}, {"", std::nullopt}, {"douze", std::nullopt},
    };
    for (const TextCase& c : texts) {
        const Variant out = ConvertUserFieldValue(Variant(QString::fromUtf8(c.text)), number);
        EXPECT_EQ(out.isNull(), !c.number) << c.text;
        if (c.number && !out.isNull())
            EXPECT_DOUBLE_EQ(out.toDouble(), *c.number) << c.text;
    }

    UserFieldOptions choice;
    choice.kind = 'C';
    choice.choices = {"&Rouge", "R&ose"};
    EXPECT_EQ(ConvertUserFieldValue(Variant("o"), choice).toString(), "o");
    EXPECT_TRUE(ConvertUserFieldValue(Variant("O"), choice).isNull());
    EXPECT_TRUE(ConvertUserFieldValue(Variant("Ro"), choice).isNull());
    // A former check box value does not fit a choice.
    EXPECT_TRUE(ConvertUserFieldValue(Variant(true), choice).isNull());

    UserFieldOptions date;
    date.kind = 'D';
    EXPECT_TRUE(ConvertUserFieldValue(Variant("pas une date"), date).isNull());
    EXPECT_TRUE(ConvertUserFieldValue(Variant(), date).isNull());
}

} // namespace

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"

#include <QTemporaryDir>

namespace {

class UserFieldStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = ws.CreateDatabase(dir.path() + "/Vestrel.mdb");
        fo::dao::TableDef t;
        t.Name = "Reglement";
        fo::dao::Field num("NumRgl", fo::dao::dbLong);
        num.Attributes = fo::dao::dbAutoIncrField;
        num.Required = true;
        t.Fields.push_back(num);
        t.Fields.push_back(fo::dao::Field("Montant", fo::dao::dbCurrency));
        fo::dao::Index pk;
        pk.Name = "NumRgl";
        pk.Fields = fo::dao::Index::parseFields("NumRgl");
        pk.Primary = pk.Unique = true;
        t.Indexes.push_back(pk);
        db->appendTableDef(t);
        db->Execute("INSERT INTO Reglement (Montant) VALUES (1)");
        db->Execute("INSERT INTO Reglement (Montant) VALUES (2)");
    }
    void TearDown() override
    {
        db->Close();
        ws.Close();
    }
    QStringList values(const QString& field)
    {
        QStringList out;
        auto rs = db->OpenRecordset("SELECT " + field + " FROM Reglement ORDER BY NumRgl", fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out << (rs->value(field).isNull() ? "<Null>" : rs->value(field).toString());
        return out;
    }
    template <typename F>
    int errorOf(F&& f)
    {
        return fotest::errorOf(std::forward<F>(f));
    }
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
};

// Every definition the editor accepts reads back as it was written: labels and choice values
// over the awkward texts (a choice the stored list could not hold is refused with a message), and
// the options of every kind at their limits.
TEST_F(UserFieldStoreTest, DefinitionsReadBackOverAwkwardTexts)
{
    UserFieldStore store(*db);
    UserFieldOptions text;
    text.length = 255;
    text.capitals = 3;
    for (const QString& label : fotest::awkwardTexts(255)) {
        if (label.trimmed().isEmpty())
            continue; // the editor asks for a label
        store.Create("Reglement", "Libre", label, text);
        const auto fields = store.Fields("Reglement");
        ASSERT_EQ(fields.size(), 1u);
        EXPECT_EQ(fields[0].label, label);
        EXPECT_EQ(ParseFormatSaisie(fields[0].format, fo::dao::dbText).length, 255);
        store.Delete("Reglement", "Libre");
    }

    for (const QString& value : fotest::awkwardTexts(60)) {
        QString error;
        const auto keyed = AssignKeyLetters({value, "Autre"}, &error);
        if (!keyed) {
            EXPECT_TRUE(error.startsWith("!#")) << value.toStdString();
            continue;
        }
        UserFieldOptions choice;
        choice.kind = 'C';
        choice.choices = *keyed;
        const UserFieldOptions back = ParseFormatSaisie(BuildFormatSaisie(choice), fo::dao::dbText);
        EXPECT_EQ(back.kind, 'C') << value.toStdString();
        EXPECT_EQ(back.choices, *keyed) << value.toStdString();
        EXPECT_EQ(KeyLettersOf(back.choices).size(), keyed->size()) << value.toStdString();
    }

    for (int capitals : {1, 2, 3})
        for (int length : {1, 255})
            for (bool required : {false, true}) {
                UserFieldOptions t;
                t.length = length;
                t.capitals = capitals;
                t.required = required;
                const UserFieldOptions back = ParseFormatSaisie(BuildFormatSaisie(t), fo::dao::dbText);
                EXPECT_EQ(back.kind, 'T');
                EXPECT_EQ(back.length, length);
                EXPECT_EQ(back.capitals, capitals);
                EXPECT_EQ(back.required, required);
            }
    const struct {
        int before, after;
        double minimum, maximum;
    } numbers[] = {{9, 2, -9999999999999.99, 9999999999999.99}, {1, 0, 0, 9}, {3, 2, -0.75, 12.5}, {0, 9, 0, 0.5}};
    for (const auto& c : numbers)
        for (bool flags : {false, true}) {
            UserFieldOptions n;
            n.kind = 'N';
            n.digitsBefore = c.before;
            n.digitsAfter = c.after;
            n.minimum = c.minimum;
            n.maximum = c.maximum;
            n.thousands = flags;
            n.blankWhenZero = !flags;
            n.alignLeft = flags;
            n.required = flags;
            const UserFieldOptions back = ParseFormatSaisie(BuildFormatSaisie(n), fo::dao::dbDouble);
            EXPECT_EQ(back.digitsBefore, c.before);
            EXPECT_EQ(back.digitsAfter, c.after);
            EXPECT_DOUBLE_EQ(back.minimum, c.minimum);
            EXPECT_DOUBLE_EQ(back.maximum, c.maximum);
            EXPECT_EQ(back.thousands, flags);
            EXPECT_EQ(back.blankWhenZero, !flags);
            EXPECT_EQ(back.alignLeft, flags);
            EXPECT_EQ(back.required, flags);
        }
    for (bool required : {false, true}) {
        UserFieldOptions d;
        d.kind = 'D';
        d.required = required;
        EXPECT_EQ(ParseFormatSaisie(BuildFormatSaisie(d), fo::dao::dbDate).required, required);
    }
}

TEST_F(UserFieldStoreTest, CreateChangeMoveDelete)
{
    UserFieldStore store(*db);
    UserFieldOptions text;
    text.length = 30;
    text.capitals = 3;
    store.Create("Reglement", "Chantier", "Chantier", text);
    UserFieldOptions choice;
    choice.kind = 'C';
    choice.choices = {"&Oui", "&Non"};
    store.Create("Reglement", "Valide", "Validé", choice);
    EXPECT_EQ(errorOf([&] { store.Create("Reglement", "chantier", "X", text); }), 3191);
    EXPECT_EQ(errorOf([&] { store.Create("Reglement", "Nom1", "X", text); }), 3125);
    auto fields = store.Fields("Reglement");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].kind, 'T');
    EXPECT_EQ(fields[1].kind, 'M');
    EXPECT_EQ(fields[1].format, "&Oui;&Non;");
    EXPECT_EQ(UserFieldStore::KindWord(fields[1].kind), "Multichoix");

    db->Execute("UPDATE Reglement SET Chantier = 'rue des lilas numero 12', Valide = 'O'", fo::dao::dbFailOnError);
    // Shortened to 10 characters in capitals: every value cut, nothing else touched.
    text.length = 10;
    text.capitals = 2;
    store.Change("Reglement", "Chantier", "Chantier court", text);
    EXPECT_EQ(values("Chantier"), QStringList({"RUE DES LI", "RUE DES LI"}));
    EXPECT_EQ(values("Montant"), QStringList({"1", "2"}));
    EXPECT_EQ(store.Fields("Reglement")[0].label, "Chantier court");
    EXPECT_EQ(store.Fields("Reglement")[0].position, 2);
    // A choice whose letters no longer hold the value: emptied.
    choice.choices = {"&Rouge", "&Vert"};
    store.Change("Reglement", "Valide", "Couleur", choice);
    EXPECT_EQ(values("Valide"), QStringList({"<Null>", "<Null>"}));

    // The second moved up becomes the first of the table's user fields.
    store.Swap("Reglement", "Valide", "Chantier");
    fields = store.Fields("Reglement");
    EXPECT_EQ(fields[0].name, "Valide");
    EXPECT_EQ(fields[1].name, "Chantier");
    EXPECT_EQ(values("Chantier"), QStringList({"RUE DES LI", "RUE DES LI"}));

    store.Delete("Reglement", "Chantier");
    EXPECT_EQ(store.Fields("Reglement").size(), 1u);
    EXPECT_EQ(db->tableDef("Reglement").field("Chantier"), nullptr);
    EXPECT_EQ(errorOf([&] { store.Delete("Reglement", "Montant"); }), 3265);
}

// Two stations edit the same field: the second writes from options it read before the first
// changed them, which would empty every value entered with the new ones.
TEST_F(UserFieldStoreTest, AFieldChangedOnAnotherStationIsNotWrittenOverFromTheOlderOptions)
{
    UserFieldStore store(*db);
    UserFieldOptions choice;
    choice.kind = 'C';
    choice.choices = {"&Rouge", "&Vert"};
    store.Create("Reglement", "Couleur", "Couleur", choice);
    const UserField read = store.Fields("Reglement")[0];

    fo::dao::Workspace otherWs;
    {
        auto other = otherWs.OpenDatabase(dir.path() + "/Vestrel.mdb");
        UserFieldStore there(*other);
        const UserField readThere = there.Fields("Reglement")[0];
        UserFieldOptions more = choice;
        more.choices << "&Bleu";
        there.Change("Reglement", "Couleur", "Couleur", more, &readThere);
        other->Execute("UPDATE Reglement SET Couleur = 'B'", fo::dao::dbFailOnError);
        other->Close();
    }
    otherWs.Close();

    // Only the label changed on this station's screen.
    EXPECT_EQ(errorOf([&] { store.Change("Reglement", "Couleur", "Teinte", choice, &read); }), 3197);
    EXPECT_EQ(values("Couleur"), QStringList({"B", "B"}));
    db->refresh();
    const UserField now = store.Fields("Reglement")[0];
    EXPECT_EQ(now.format, "&Rouge;&Vert;&Bleu;");
    EXPECT_EQ(now.label, "Couleur");
    // Read again, the change goes through.
    UserFieldOptions more = choice;
    more.choices << "&Bleu";
    store.Change("Reglement", "Couleur", "Teinte", more, &now);
    EXPECT_EQ(values("Couleur"), QStringList({"B", "B"}));
    EXPECT_EQ(store.Fields("Reglement")[0].label, "Teinte");
}

// Both stations' lists stood one below the payments' maximum of 8: the second creation is refused
// from the stored table, not allowed from its list.
TEST_F(UserFieldStoreTest, TheMaximumIsCountedInTheStoredTable)
{
    UserFieldStore store(*db);
    UserFieldOptions text;
    text.length = 10;
    const QStringList names { "Aa", "Bb", "Cc", "Dd", "Ee", "Ff", "Gg" };
    for (const QString& n : names)
        store.Create("Reglement", n, n, text);
    ASSERT_EQ(store.Fields("Reglement").size(), 7u);
    fo::dao::Workspace otherWs;
    {
        auto other = otherWs.OpenDatabase(dir.path() + "/Vestrel.mdb");
        UserFieldStore(*other).Create("Reglement", "Hh", "Hh", text);
        other->Close();
    }
    otherWs.Close();
    EXPECT_EQ(errorOf([&] { store.Create("Reglement", "Ii", "Ii", text); }), 3190);
    db->refresh();
    EXPECT_EQ(store.Fields("Reglement").size(), 8u);
    EXPECT_EQ(db->tableDef("Reglement").field("Ii"), nullptr);
}

TEST_F(UserFieldStoreTest, AFailedChangeKeepsTheOldColumnAndItsValues)
{
    UserFieldStore store(*db);
    UserFieldOptions number;
    number.kind = 'N';
    store.Create("Reglement", "Surface", "Surface", number);
    db->Execute("UPDATE Reglement SET Surface = 12.5", fo::dao::dbFailOnError);
    // A table whose rows cannot be found again by a key of at most three fields.
    db->deleteIndex("Reglement", "NumRgl");
    UserFieldOptions text;
    text.length = 5;
    EXPECT_EQ(errorOf([&] { store.Change("Reglement", "Surface", "S", text); }), 3000);
    EXPECT_EQ(db->tableDef("Reglement").field("Surface")->Type, fo::dao::dbDouble);
    EXPECT_EQ(values("Surface"), QStringList({"12,5", "12,5"}));
    // Inside a transaction the caller undoes, the whole change goes with it.
    fo::dao::Index pk;
    pk.Name = "NumRgl";
    pk.Fields = fo::dao::Index::parseFields("NumRgl");
    pk.Primary = pk.Unique = true;
    db->appendIndex("Reglement", pk);
    ws.BeginTrans();
    store.Change("Reglement", "Surface", "S", text);
    EXPECT_EQ(db->tableDef("Reglement").field("Surface")->Type, fo::dao::dbText);
    ws.Rollback();
    db->refresh();
    EXPECT_EQ(db->tableDef("Reglement").field("Surface")->Type, fo::dao::dbDouble);
    EXPECT_EQ(values("Surface"), QStringList({"12,5", "12,5"}));
}

} // namespace
