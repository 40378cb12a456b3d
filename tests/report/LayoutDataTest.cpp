// The `Data` stream of parameter sets, by hand-assembled bytes of every version, and the rows
// of `Param` with their chunked long binary.
#include "report/layouts/EditionParam.h"
#include "report/layouts/LayoutData.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include "support/AwkwardTexts.h"

using namespace fo::report;

namespace {

// Independent of the reader and writer: bytes laid out field by field as stored.
struct Bytes {
    // Each writer appends in little-endian order and returns the builder for chaining. str puts a
    // 16-bit length before the bytes, while i4 followed by raw gives a 32-bit length.
    QByteArray b;
    Bytes& u8(int v) { b.append(char(v)); return *this; }
    Bytes& i2(int v) { char x[2]; qToLittleEndian<qint16>(qint16(v), x); b.append(x, 2); return *this; }
    Bytes& i4(int v) { char x[4]; qToLittleEndian<qint32>(v, x); b.append(x, 4); return *this; }
    Bytes& str(const QByteArray& s) { i2(int(s.size())); b.append(s); return *this; }
    Bytes& raw(const QByteArray& s) { b.append(s); return *this; }
};

// One block record holds its name, then "C", then a fixed run of fields in which only bottom and
// atFoot vary. The second block passes atFoot -1, which the test reads back.
void block(Bytes& d, const QByteArray& name, int bottom, int atFoot = 0)
{
    d.str(name).str("C").i2(0).i2(bottom).i2(atFoot).i2(0).i2(0).i2(0).str("").str("").i2(0);
}

// One text zone, one rubric field and one image, in the given version.
QByteArray fixture(int version)
{
    Bytes d;
    // The script is stored as Windows-1252 bytes behind a 32-bit length; \xe9 reads back as the é
    // the test expects.
    const QByteArray script = "IMPRIMER Entete\r\nIMPRIMER D\xe9tail";
    d.i4(int(script.size())).raw(script);
    d.i2(700).i2(0);
    // Versions above 4 carry one more 16-bit field, read as landscape -1; older versions read
    // landscape 0.
    if (version > 4)
        d.i2(-1);
    d.i2(700).i2(0).i2(0).i2(5).i2(1);
    d.i2(1);
    block(d, "Entete", 40);
    block(d, "D\xe9tail", 60, -1);
    d.i2(2);
    // Version 3 stores the four coordinates in 16 bits each and later versions in 32. Version 6
    // adds one string at the end of each element, and version 7 adds a byte read back as
    // euroFranc, 1 for the rubric field of kind 205.
    auto element = [&](int kind, int l, int t, int r, int bo, const QByteArray& text, int flags) {
        d.u8(kind);
        if (version == 3)
            d.i2(l).i2(t).i2(r).i2(bo);
        else
            d.i4(l).i4(t).i4(r).i4(bo);
        d.str(text).str("Arial").u8(0).u8(9).u8(1).u8(0).i4(-1).i4(0x102030);
        d.str(kind == 205 ? "#,0.00" : "").str("").u8(kind == 205 ? 20 : 0).i2(flags).u8(0).u8(1).i2(0)
            .str("").u8(0).str("");
        if (version >= 6)
            d.str("");
        if (version >= 7)
            d.u8(kind == 205 ? 1 : 0);
    };
    // The three elements are a text zone, a rubric field with rubric 20 and the format "#,0.00",
    // and a kind-0 element that is read with the image following the element list.
    element(204, 10, 5, 300, 30, "Client :", 0x40);
    element(205, 10, 42, 200, 58, "Montant", 0x42);
    element(0, 400, 0, 500, 60, "", 0x40);
    // 70 000 bytes are more than a 16-bit length could count, so the 32-bit image length is
    // exercised. The sort order "Code" comes last, also behind a 32-bit length.
    const QByteArray image(70000, '\x5a');
    d.i4(int(image.size())).raw(image);
    d.i4(4).raw("Code");
    return d.b;
}

TEST(LayoutDataTest, EveryVersionReadsTheSameLayoutAndVersionSevenRoundTripsByteForByte)
{
    // Versions 3 to 7 are read from bytes built independently of the reader. The layout is then
    // written back, which gives version 7, and read again.
    for (int version = 3; version <= 7; ++version) {
        SCOPED_TRACE(version);
        EditionLayout layout;
        ASSERT_EQ(LayoutData::read(fixture(version), version, layout), QString());
        EXPECT_EQ(layout.script, QStringLiteral("IMPRIMER Entete\r\nIMPRIMER Détail"));
        EXPECT_EQ(layout.landscape, version > 4 ? -1 : 0);
        EXPECT_EQ(layout.labelsAcross, 1);
        ASSERT_EQ(layout.blocks.size(), 2u);
        EXPECT_EQ(layout.blocks[1].name, QStringLiteral("Détail"));
        EXPECT_EQ(layout.blocks[1].atFoot, -1);
        ASSERT_EQ(layout.elements.size(), 3u);
        EXPECT_EQ(layout.elements[1].top, 42);
        EXPECT_EQ(layout.elements[1].right, 200);
        EXPECT_EQ(layout.elements[1].rubric, 20);
        EXPECT_EQ(layout.elements[1].euroFranc, version >= 7 ? 1 : 0);
        EXPECT_EQ(layout.elements[2].image.size(), 70000);
        EXPECT_EQ(layout.sortOrder, QStringLiteral("Code"));

        // Re-saved in version 7, it reads back at the same positions.
        EditionLayout again;
        ASSERT_EQ(LayoutData::read(LayoutData::write(layout), 7, again), QString());
        EXPECT_EQ(again.elements[1].left, layout.elements[1].left);
        EXPECT_EQ(again.elements[1].bottom, layout.elements[1].bottom);
        EXPECT_EQ(again.elements[2].image, layout.elements[2].image);
    }
    // Version 7 bytes that are read and then written must match exactly, so any field the reader
    // drops or alters breaks this.
    EditionLayout layout;
    ASSERT_EQ(LayoutData::read(fixture(7), 7, layout), QString());
    EXPECT_EQ(LayoutData::write(layout), fixture(7));
}

TEST(LayoutDataTest, DamagedOrUnknownDataIsRefusedNotReadPastItsEnd)
{
    EditionLayout layout;
    // Cut at 300 bytes, the data ends well inside the image; version 8 is beyond the known ones;
    // an empty stream holds nothing. Each read must return a message rather than a layout.
    EXPECT_FALSE(LayoutData::read(fixture(7).left(300), 7, layout).isEmpty());
    EXPECT_FALSE(LayoutData::read(fixture(7), 8, layout).isEmpty());
    EXPECT_FALSE(LayoutData::read(QByteArray(), 7, layout).isEmpty());
}

class ParamStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test builds a fresh PrmEdt.mdb from the structure file in its own temporary folder,
        // and TearDown closes it only if creation succeeded.
        ASSERT_TRUE(dir.isValid());
        QString error;
        auto structure = fo::dao::StructureReader::readFile(
            QStringLiteral(FO_SOURCE_DIR "/data/structure/PrmEdt.struct"), &error);
        ASSERT_TRUE(structure) << error.toStdString();
        db = fo::dao::StructureBuilder::create(
            fo::dao::DBEngine::instance().Workspaces(), dir.filePath(QStringLiteral("PrmEdt.mdb")), *structure);
    }
    void TearDown() override
    {
        if (db)
            db->Close();
    }

    // Builds a layout whose written stream is exactly dataBytes long. The size with an empty
    // script is measured, then the script is padded with one 'x' per missing byte, so dataBytes
    // must be at least that fixed size.
    static EditionLayout sized(int dataBytes)
    {
        EditionLayout layout;
        layout.pageWidth = 700;
        LayoutBlock block;
        block.name = QStringLiteral("B");
        block.bottom = 100;
        layout.blocks.push_back(block);
        // The script fills the stream up to the wanted size.
        const int fixed = int(LayoutData::write(layout).size());
        layout.script = QString(dataBytes - fixed, QLatin1Char('x'));
        return layout;
    }

    QTemporaryDir dir;
    std::shared_ptr<fo::dao::Database> db;
};

TEST_F(ParamStoreTest, DataOfExactChunkSizesIsReadWhole)
{
    EditionParamStore store(*db);
    // Sizes just below, at and just above 50 000 bytes, and twice it, check that the long binary
    // comes back whole. The type is saved as "ech" and read as "ECH", so it is matched without
    // regard to case.
    for (int size : { 49999, 50000, 50001, 100000 }) {
        SCOPED_TRACE(size);
        const EditionLayout layout = sized(size);
        ASSERT_EQ(LayoutData::write(layout).size(), size);
        ASSERT_TRUE(store.SaveEditionParam(QStringLiteral("ech"), 1, QStringLiteral("Essai"), layout).ok());
        EditionLayout back;
        ASSERT_EQ(store.read(QStringLiteral("ECH"), 1, back), QString());
        EXPECT_EQ(back.script.size(), layout.script.size());
    }
}

TEST_F(ParamStoreTest, NumbersExistenceAndNoSilentOverwrite)
{
    EditionParamStore store(*db);
    const EditionLayout layout = sized(200);
    // With no set of the type, FirstParamOfType gives 0 and read returns the "inexistant" message.
    // Sets saved out of order as 3, 1, 2 still report 1 as first, and the type must match whole:
    // "EC" finds nothing.
    EXPECT_EQ(store.FirstParamOfType(QStringLiteral("ECH")), 0);
    EditionLayout missing;
    EXPECT_EQ(store.read(QStringLiteral("ECH"), 1, missing), QStringLiteral("!#Paramétrage inexistant"));
    for (int n : { 3, 1, 2 })
        ASSERT_TRUE(store.SaveEditionParam(QStringLiteral("ECH"), n, QString(), layout).ok());
    EXPECT_EQ(store.FirstParamOfType(QStringLiteral("ech")), 1);
    EXPECT_TRUE(store.EditionParamExists(QStringLiteral("ECH"), 2));
    EXPECT_FALSE(store.EditionParamExists(QStringLiteral("ECH"), 4));
    EXPECT_EQ(store.FirstParamOfType(QStringLiteral("EC")), 0);

    // -5 takes the first free number; with none free nothing is overwritten.
    SavedEditionParam saved = store.SaveEditionParam(QStringLiteral("ECH"), -5, QStringLiteral("Quatre"), layout);
    EXPECT_EQ(saved.number, 4);
    // Sets 1 to 3 exist, so -5 gives 4 and then 5. The third such save gets no number and fails,
    // which leaves "Cinq" in set 5 and the count at five.
    ASSERT_TRUE(store.SaveEditionParam(QStringLiteral("ECH"), -5, QStringLiteral("Cinq"), layout).ok());
    saved = store.SaveEditionParam(QStringLiteral("ECH"), -5, QStringLiteral("Six"), layout);
    EXPECT_FALSE(saved.ok());
    QString name;
    EditionLayout back;
    ASSERT_EQ(store.read(QStringLiteral("ECH"), 5, back, &name), QString());
    EXPECT_EQ(name, QStringLiteral("Cinq"));
    EXPECT_EQ(store.CountOfType(QStringLiteral("ECH")), 5);

    // An empty name is stored as "<Sans Nom>"; Modifiable of an existing row is kept.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT NomParam FROM Param WHERE NumParam = 1"));
    EXPECT_EQ(rs->value(QStringLiteral("NomParam")).toString(), QStringLiteral("<Sans Nom>"));
    db->Execute(QStringLiteral("UPDATE Param SET Modifiable = False WHERE NumParam = 2"));
    EXPECT_FALSE(store.SaveEditionParam(QStringLiteral("ECH"), 2, QStringLiteral("x"), layout).modifiable);
}

// Two designers open the same set; the first saves: the second's save, over what it read, is
// refused and leaves the first's layout; saved again after reading it anew, it goes through. A set
// deleted meanwhile is not brought back.
TEST_F(ParamStoreTest, ASaveOverASetAnotherStationSavedSinceIsRefused)
{
    EditionParamStore store(*db);
    // A second workspace on the same file stands for another station. Right after the save, both
    // read the same stamp.
    fo::dao::Workspace otherWs;
    auto otherDb = otherWs.OpenDatabase(dir.filePath(QStringLiteral("PrmEdt.mdb")));
    EditionParamStore other(*otherDb);
    ASSERT_TRUE(store.SaveEditionParam(QStringLiteral("ECH"), 1, QStringLiteral("Relevé"), sized(300)).ok());
    const std::optional<QByteArray> mine = store.stamp(QStringLiteral("ECH"), 1);
    const std::optional<QByteArray> theirs = other.stamp(QStringLiteral("ech"), 1);
    ASSERT_TRUE(mine && theirs);
    EXPECT_EQ(*mine, *theirs);
    // A save carrying the stamp read earlier succeeds when the row is unchanged since. It returns
    // the row's new stamp, which equals a fresh read.
    const SavedEditionParam first = other.SaveEditionParam(QStringLiteral("ECH"), 1, QStringLiteral("Relevé"), sized(400), true, theirs);
    ASSERT_TRUE(first.ok()) << first.error.toStdString();
    EXPECT_EQ(first.stamp, other.stamp(QStringLiteral("ECH"), 1));
    for (const auto& [name, size] : { std::pair { "Relevé", 500 }, std::pair { "Autre nom", 300 } }) {
        // The first station still holds the old stamp, so both its saves are refused, under the
        // same name or a new one. The 400-byte layout saved by the other station stays.
        const SavedEditionParam refused
            = store.SaveEditionParam(QStringLiteral("ECH"), 1, QString::fromUtf8(name), sized(size), true, mine);
        EXPECT_TRUE(refused.error.startsWith(QStringLiteral("!#Ce paramétrage a été modifié par un autre poste"))) << refused.error.toStdString();
    }
    EditionLayout back;
    ASSERT_EQ(store.read(QStringLiteral("ECH"), 1, back), QString());
    EXPECT_EQ(LayoutData::write(back).size(), 400);
    // Their own next save goes through over their own.
    EXPECT_TRUE(other.SaveEditionParam(QStringLiteral("ECH"), 1, QStringLiteral("Relevé"), sized(450), true, first.stamp).ok());
    EXPECT_TRUE(store.SaveEditionParam(QStringLiteral("ECH"), 1, QStringLiteral("Relevé"), sized(500), true,
        store.stamp(QStringLiteral("ECH"), 1)).ok());
    // Once the row is deleted, a save carrying the last stamp has no row to match: it fails and
    // does not insert the set again.
    const std::optional<QByteArray> before = store.stamp(QStringLiteral("ECH"), 1);
    db->Execute(QStringLiteral("DELETE FROM Param WHERE NumParam = 1"));
    EXPECT_FALSE(store.SaveEditionParam(QStringLiteral("ECH"), 1, QStringLiteral("Relevé"), sized(500), true, before).ok());
    EXPECT_FALSE(store.EditionParamExists(QStringLiteral("ECH"), 1));
}

TEST_F(ParamStoreTest, ElementOutsideThePageIsReportedAndKept)
{
    EditionParamStore store(*db);
    EditionLayout layout = sized(300);
    LayoutElement inside;
    inside.left = 10, inside.top = 10, inside.right = 100, inside.bottom = 30;
    LayoutElement outside = inside;
    outside.left = 800, outside.right = 900;
    layout.elements = { inside, outside };
    // The second element starts at 800, past the 700 of pageWidth. The save still succeeds,
    // reports it by its zero-based index in outsidePage, and both elements read back.
    const SavedEditionParam saved = store.SaveEditionParam(QStringLiteral("ECH"), 1, QString(), layout);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved.outsidePage, QList<int> { 1 });
    EditionLayout back;
    ASSERT_EQ(store.read(QStringLiteral("ECH"), 1, back), QString());
    EXPECT_EQ(back.elements.size(), 2u);
}

} // namespace

// Every text of a set (element texts, formats, formulas, fields, block names, script, sort order)
// over the awkward texts: read back as typed, or the save refused naming the character and the
// element, the stored set left as it was. A text past the 32,767 bytes of its length field is
// refused, one of 32,767 kept whole.
TEST_F(ParamStoreTest, SetTextsReadBackOrTheSaveIsRefused)
{
    EditionParamStore store(*db);
    EditionLayout base = sized(300);
    LayoutElement element;
    element.kind = 205;
    element.left = 10;
    element.top = 10;
    element.right = 200;
    element.bottom = 30;
    base.elements.push_back(element);
    // Set 1 is first saved with the base layout, so each refused save can be compared with what
    // was stored.
    ASSERT_TRUE(store.SaveEditionParam(QStringLiteral("ECH"), 1, QStringLiteral("Essai"), base).ok());
    for (const QString& value : fotest::awkwardTexts(255)) {
        // Places 0 to 3 are texts of the element, 4 the first block's code, 5 the script and 6 the
        // sort order, in the same order as got below.
        for (int place = 0; place < 7; ++place) {
            SCOPED_TRACE(QString::number(place).toStdString() + " " + value.toStdString());
            EditionLayout layout = base;
            LayoutElement& e = layout.elements.back();
            switch (place) {
            case 0: e.text = value; break;
            case 1: e.format = value; break;
            case 2: e.formula = value; break;
            case 3: e.databaseField = value; break;
            case 4: layout.blocks.front().code = value; break;
            case 5: layout.script = value; break;
            default: layout.sortOrder = value; break;
            }
            EditionLayout before;
            ASSERT_EQ(store.read(QStringLiteral("ECH"), 1, before), QString());
            const SavedEditionParam saved = store.SaveEditionParam(QStringLiteral("ECH"), 1, QStringLiteral("Essai"), layout);
            EditionLayout back;
            ASSERT_EQ(store.read(QStringLiteral("ECH"), 1, back), QString());
            // A character outside Windows-1252 cannot be stored. The error names it, and for the
            // element's own texts also "L'élément 1", numbered from one. The stored set is
            // compared by its written bytes to show it is unchanged.
            if (fotest::outsideCp1252(value)) {
                EXPECT_FALSE(saved.ok());
                EXPECT_TRUE(saved.error.contains(QStringLiteral("Le caractère"))) << saved.error.toStdString();
                if (place < 4)
                    EXPECT_TRUE(saved.error.contains(QStringLiteral("L'élément 1"))) << saved.error.toStdString();
                EXPECT_TRUE(LayoutData::write(back) == LayoutData::write(before));
                continue;
            }
            ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
            const LayoutElement& b = back.elements.back();
            const QString got[] = {b.text, b.format, b.formula, b.databaseField, back.blocks.front().code, back.script, back.sortOrder};
            EXPECT_EQ(got[place], value);
        }
    }

    // Text lengths are stored in 16 bits, so 32 767 'e' fits and reads back whole. 32 768 and 40
    // 000 are refused with their size in the message, and set 2 still holds the 32 767 text saved
    // first, since the sizes run in that order.
    for (const int size : {32767, 32768, 40000}) {
        EditionLayout layout = base;
        layout.elements.back().text = QString(size, QLatin1Char('e'));
        const SavedEditionParam saved = store.SaveEditionParam(QStringLiteral("ECH"), 2, QStringLiteral("Long"), layout);
        EditionLayout back;
        if (size == 32767) {
            ASSERT_TRUE(saved.ok());
            ASSERT_EQ(store.read(QStringLiteral("ECH"), 2, back), QString());
            EXPECT_EQ(back.elements.back().text.size(), size);
        } else {
            EXPECT_FALSE(saved.ok());
            EXPECT_TRUE(saved.error.contains(QString::number(size))) << saved.error.toStdString();
            EXPECT_TRUE(saved.error.contains(QStringLiteral("L'élément 1"))) << saved.error.toStdString();
            ASSERT_EQ(store.read(QStringLiteral("ECH"), 2, back), QString());
            EXPECT_EQ(back.elements.back().text.size(), 32767);
        }
    }
}
