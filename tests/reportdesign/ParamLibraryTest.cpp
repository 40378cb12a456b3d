// The parameter library: export and import through a "Fep" file, fields copied by name whatever
// their order, numbering within the type's maximum, imported sets modifiable, scripts that change
// data shown first, and no success message after a failure.
#include "reportdesign/ParamLibrary.h"

#include "DesignerFixture.h"
#include "core/ui/frmInput.h"
#include "core/ui/frmMessage.h"
#include "platform/dao/TableDef.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/vb/RuntimeError.h"
#include "report/archive/EditionArchive.h"
#include "report/layouts/LayoutData.h"
#include "report/engine/ReportServices.h"
#include "reportdesign/ui/ImportExport.h"
#include "reportdesign/ui/frmListeParam.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;
using fo::reportdesign::ParamLibrary;

namespace {

// Tests the Fep parameter library through ImportExport, with every dialog answered by test hooks.
// The file chooser hands out queued paths, message boxes are logged and answered by button
// position through reply, input boxes take names from a queue, and the parameter list selects the
// type and number held in pick. Each test starts from a PrmEdt database holding two ECHC and two
// LIBRE sets, runs an export (mode 1, with a type and number) or an import (mode 0), then reads
// the Param tables of both databases back as Row values. The rules tests call ImportNumber,
// ExecuteLines and LayoutData::read directly.
struct Row {
    QString type;
    int number;
    QString name;
    bool modifiable;
    QByteArray data;
};

// Rows come out in type then number order, so the seeded company rows read ECHC 1, ECHC 4, LIBRE
// 1, LIBRE 2, and index 1 is the protected set. The layout bytes are taken through
// EditionParamStore::dataOf with a null second argument.
std::vector<Row> rowsOf(fo::dao::Database& db)
{
    std::vector<Row> rows;
    auto rs = db.OpenRecordset("SELECT * FROM Param ORDER BY TypParam, NumParam", fo::dao::dbOpenSnapshot);
    while (!rs->isEOF()) {
        rows.push_back({ rs->value("TypParam").toString(), rs->value("NumParam").toInt(),
            rs->value("NomParam").toString(), rs->value("Modifiable").toBool(),
            fo::report::EditionParamStore::dataOf(*rs, nullptr) });
        rs->MoveNext();
    }
    return rows;
}

class ParamLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        designertest::writeCatalogue(tmp.path());
        db = designertest::makeParamDatabase(tmp.filePath("PrmEdt.mdb"));
        designertest::addSet(*db, "ECHC", 1, "Clients; par échéance");
        // ECHC 4 is the only seeded set made not modifiable, and it has its own script.
        designertest::addSet(*db, "ECHC", 4, "Protégé", "IMPRIMER Total\r\n", false);
        designertest::addSet(*db, "LIBRE", 1, "Libre 1");
        // LIBRE 2's script holds an EXECUTE line behind a quote mark and an indented one without
        // it, so the import's list of EXECUTE lines can be checked against both.
        designertest::addSet(*db, "LIBRE", 2, "Libre 2",
            "X = 1\r\n' EXECUTE \"commentaire\"\r\n  EXECUTE \"DELETE FROM Client\"\r\nIMPRIMER Detail\r\n");
        // ImportExport works on the folder and database set in the shared report services, so they
        // are pointed at this test's temporary copies.
        services.standardFolder = tmp.path();
        services.paramDatabase = db;
        library = tmp.filePath("Biblio.Fep");
        // The chooser logs whether it was asked for an import or an export, along with the
        // proposed file name. It then hands out the queued files in turn and falls back on library
        // once the queue is empty.
        fo::reportdesign::setLibraryFileChooser([this](QWidget*, bool import, const QString& proposed) {
            chooserCalls << QString(import ? "import " : "export ") + QFileInfo(proposed).fileName();
            return files.isEmpty() ? library : files.takeFirst();
        });
        ModalAnswers::setHandler([this](QWidget* w) {
            if (auto* m = qobject_cast<fo::core::frmMessage*>(w)) {
                messages << m->label()->text();
                // A message box is answered by button position: reply's choice, or 1 when reply is
                // unset. The tests use 1 to accept and 2 to decline.
                return ModalAnswer::position(reply ? reply(m->label()->text()) : 1).apply(w);
            }
            if (auto* input = qobject_cast<fo::core::frmInput*>(w)) {
                // With no names left in the queue, the input box is cancelled.
                if (names.isEmpty())
                    return ModalAnswer::caption("Annuler").apply(w);
                input->txt->setText(names.takeFirst());
                return ModalAnswer::caption("Valider").apply(w);
            }
            if (auto* list = qobject_cast<fo::reportdesign::frmListeParam*>(w)) {
                // The picked type is chosen, and then the row whose text starts with " N. " for
                // the picked number is selected. Button 1 confirms the choice, while button 0 is
                // pressed when nothing is picked.
                if (!pick.first.isEmpty()) {
                    list->chooseItem(list->typeItem(pick.first));
                    for (int i = 0; i < list->lst->count(); ++i)
                        if (list->lst->item(i)->text().startsWith(QString(" %1. ").arg(pick.second)))
                            list->lst->setCurrentRow(i);
                }
                list->Bouton_Click(pick.first.isEmpty() ? 0 : 1);
                return true;
            }
            return false;
        });
    }
    void TearDown() override
    {
        // The chooser and services are reset so that later tests do not reach this test's folder
        // or database.
        fo::reportdesign::setLibraryFileChooser({});
        services.standardFolder.clear();
        services.paramDatabase.reset();
        db->Close();
    }

    bool succeeded() const
    {
        // Success is recognised by the word "succès" in any logged message.
        return std::any_of(
            messages.begin(), messages.end(), [](const QString& m) { return m.contains("succès"); });
    }

    // A library written by hand: Init (version, program) and Param with its columns reordered
    // and one more; nomSize narrows NomParam.
    void makeLibrary(int version, const QString& program, int nomSize = 50)
    {
        // CreateDatabase makes a new file, so callers remove any library already at this path
        // first.
        auto lib = fo::dao::DBEngine::instance().Workspaces(0).CreateDatabase(library);
        fo::dao::TableDef init;
        init.Name = "Init";
        init.Fields
            = { fo::dao::Field("Logiciel", fo::dao::dbText, 15), fo::dao::Field("Version", fo::dao::dbByte) };
        lib->appendTableDef(init);
        fo::dao::TableDef param;
        param.Name = "Param";
        fo::dao::Field name("NomParam", fo::dao::dbText, nomSize);
        name.AllowZeroLength = true;
        // The columns are in a different order than the company's Param table and include an extra
        // Commentaire field, so a transfer only works if fields are matched by name.
        param.Fields = { fo::dao::Field("Data", fo::dao::dbLongBinary),
            fo::dao::Field("Commentaire", fo::dao::dbText, 20), name,
            fo::dao::Field("Version", fo::dao::dbInteger), fo::dao::Field("Modifiable", fo::dao::dbBoolean),
            fo::dao::Field("NumParam", fo::dao::dbInteger), fo::dao::Field("TypParam", fo::dao::dbText, 10) };
        lib->appendTableDef(param);
        auto rs = lib->OpenRecordset("Init", fo::dao::dbOpenTable);
        rs->AddNew();
        // Version is a Byte field, so the value is narrowed to quint8.
        rs->setValue("Version", fo::vb::Variant(quint8(version)));
        rs->setValue("Logiciel", fo::vb::Variant(program));
        rs->Update();
        rs->Close();
        lib->Close();
    }

    std::vector<Row> libraryRows()
    {
        auto lib = fo::dao::DBEngine::instance().Workspaces(0).OpenDatabase(library, false, true);
        std::vector<Row> rows = rowsOf(*lib);
        lib->Close();
        return rows;
    }

    QTemporaryDir tmp;
    std::shared_ptr<fo::dao::Database> db;
    fo::report::ReportServices& services = fo::report::reportServices();
    fo::forms::ScopedModalAnswers answers;
    QString library;
    QStringList files;
    QStringList chooserCalls;
    QStringList messages;
    QStringList names;
    std::pair<QString, int> pick;
    std::function<int(const QString&)> reply;
};

TEST_F(ParamLibraryTest, ExportCreatesTheLibraryAndAsksBeforeOverwriting)
{
    // The type is given in lower case, yet the protected ECHC 4 set is the one exported, so the
    // type is matched regardless of case.
    fo::reportdesign::ImportExport(nullptr, 1, "echc", 4);
    EXPECT_EQ(chooserCalls, QStringList({ "export PrmExp.Fep" }));
    EXPECT_EQ(messages, QStringList({ "Paramétrage exporté avec succès." }));
    {
        auto lib = fo::dao::DBEngine::instance().Workspaces(0).OpenDatabase(library, false, true);
        auto init = lib->OpenRecordset("SELECT * FROM Init", fo::dao::dbOpenSnapshot);
        // A new library gets Version 7 and the program name in capitals in its single Init row.
        EXPECT_EQ(init->value("Version").toInt(), 7);
        EXPECT_EQ(init->value("Logiciel").toString(), fo::report::archiveServices().program.toUpper());
        EXPECT_EQ(init->RecordCount(), 1);
        init->Close();
        lib->Close();
    }
    std::vector<Row> rows = libraryRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Protégé");
    EXPECT_FALSE(rows[0].modifiable);
    // rowsOf(*db)[1] is ECHC 4, so the layout bytes are copied unchanged.
    EXPECT_EQ(rows[0].data, rowsOf(*db)[1].data);

    // The same set again: "Non" leaves the library as it was, "Oui" rewrites the row.
    designertest::addSet(*db, "ECHC", 4, "Protégé changé", "IMPRIMER Autre\r\n", false);
    messages.clear();
    // Only the overwrite question is answered 2, meaning no; every other message gets 1.
    reply = [](const QString& text) { return text.contains("Écraser") ? 2 : 1; };
    fo::reportdesign::ImportExport(nullptr, 1, "ECHC", 4);
    EXPECT_EQ(messages, QStringList({ "Ce paramétrage existe déjà !\nÉcraser ?" }));
    EXPECT_EQ(libraryRows()[0].name, "Protégé");
    messages.clear();
    reply = {};
    fo::reportdesign::ImportExport(nullptr, 1, "ECHC", 4);
    // Accepting the overwrite rewrites the existing row instead of adding a second one.
    ASSERT_EQ(libraryRows().size(), 1u);
    EXPECT_EQ(libraryRows()[0].name, "Protégé changé");
    EXPECT_TRUE(succeeded());

    // A set deleted meanwhile cannot be exported.
    messages.clear();
    // No set numbered 9 exists, so the export stops before writing anything.
    fo::reportdesign::ImportExport(nullptr, 1, "ECHC", 9);
    EXPECT_EQ(messages,
        QStringList({ "Le paramétrage courant a été supprimé !\nImpossible d'effectuer l'export." }));
}

TEST_F(ParamLibraryTest, RoundTripThroughReorderedColumnsNumbersWithinTheMaximumAndForcesModifiable)
{
    // The library's Version 5 is below 7 and its program is this one, so exporting into it is
    // accepted.
    makeLibrary(5, fo::report::archiveServices().program);
    fo::reportdesign::ImportExport(nullptr, 1, "ECHC", 4);
    ASSERT_TRUE(succeeded()) << messages.join("|").toStdString();
    const Row exported = libraryRows().at(0);
    EXPECT_EQ(exported.type, "ECHC");
    EXPECT_EQ(exported.number, 4);
    EXPECT_EQ(exported.name, "Protégé");
    EXPECT_EQ(exported.data, rowsOf(*db)[1].data);

    messages.clear();
    pick = { "ECHC", 4 };
    // A blank name would make a set the list can never open: refused like the reserved one.
    names = { "\"Nouveau Paramétrage\"", "   ", "Importé; copie" };
    fo::reportdesign::ImportExport(nullptr, 0);
    EXPECT_EQ(messages,
        QStringList({ "Impossible d'utiliser ce nom...", "Impossible d'utiliser ce nom...",
            "Paramétrage(s) importé(s) avec succès." }));
    const std::vector<Row> rows = rowsOf(*db);
    // The four seeded sets plus the imported one make five rows.
    ASSERT_EQ(rows.size(), 5u);
    // Numbers 1 and 4 are taken: the first free one is 2.
    EXPECT_EQ(rows[1].number, 2);
    EXPECT_EQ(rows[1].name, "Importé; copie");
    // The set came from the protected ECHC 4, yet the imported copy is modifiable.
    EXPECT_TRUE(rows[1].modifiable);
    EXPECT_EQ(rows[1].data, exported.data);
}

TEST_F(ParamLibraryTest, ForeignOrNewerLibrariesAreRefusedBothWays)
{
    struct Case {
        int version;
        const char* program;
        const char* exportMessage;
        const char* importMessage;
    };
    // Version 8 is newer than the 7 this code writes, and AUTRE is another program's name. Each
    // must bring its own refusal on export and on import.
    const Case cases[] = {
        { 8, nullptr,
            "La bibliothèque sélectionnée comprend des versions\n de paramétrages non compatibles !",
            "La version de ces paramétrages n'est pas compatible !" },
        { 7, "AUTRE", "La bibliothèque sélectionnée comprend des  paramétrages\nd'un autre logiciel !",
            "Ces paramétrages ne sont pas exportés par ce logiciel !" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        QFile::remove(library);
        // When a case gives no program, this program's own name is used, so only the version
        // differs.
        makeLibrary(c.version, c.program ? QString(c.program) : fo::report::archiveServices().program);
        messages.clear();
        fo::reportdesign::ImportExport(nullptr, 1, "ECHC", 1);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(c.exportMessage)) << messages[0].toStdString();
        messages.clear();
        fo::reportdesign::ImportExport(nullptr, 0);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(c.importMessage)) << messages[0].toStdString();
        // Neither direction writes a row into the refused library.
        EXPECT_TRUE(libraryRows().empty());
    }
}

TEST_F(ParamLibraryTest, FailuresNeverEndWithASuccessMessage)
{
    // A library whose names are too narrow for the set's name: the write is refused.
    makeLibrary(7, fo::report::archiveServices().program, 5);
    fo::reportdesign::ImportExport(nullptr, 1, "ECHC", 1);
    EXPECT_FALSE(messages.isEmpty());
    EXPECT_FALSE(succeeded()) << messages.join("|").toStdString();
    EXPECT_TRUE(libraryRows().empty());

    // A file that is no database.
    QFile::remove(library);
    QFile garbage(library);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // Bytes of 'x' only, which cannot be opened as a database.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    for (int mode : { 0, 1 }) {
        messages.clear();
        fo::reportdesign::ImportExport(nullptr, mode, "ECHC", 1);
        ASSERT_EQ(messages.size(), 1);
        // Both import and export report the same single message that starts with this prefix.
        EXPECT_TRUE(messages[0].startsWith("Problème durant l'Import/Export (")) << messages[0].toStdString();
    }

    // LIBRE holds its maximum of two sets: the import is refused, nothing is written.
    QFile::remove(library);
    messages.clear();
    // The library was removed above, so this export creates a fresh one holding LIBRE 1.
    fo::reportdesign::ImportExport(nullptr, 1, "LIBRE", 1);
    ASSERT_TRUE(succeeded());
    messages.clear();
    pick = { "LIBRE", 1 };
    names = { "Encore un" };
    fo::reportdesign::ImportExport(nullptr, 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Import impossible")) << messages[0].toStdString();
    // The company database still holds its four seeded sets.
    EXPECT_EQ(rowsOf(*db).size(), 4u);
}

TEST_F(ParamLibraryTest, ImportShowsExecuteLinesFirstAndRefusesDamagedData)
{
    fo::reportdesign::ImportExport(nullptr, 1, "LIBRE", 2);
    ASSERT_TRUE(succeeded());
    designertest::addSet(*db, "ECHC", 4, "ignored"); // keeps the company's rows countable
    // With LIBRE emptied, the imported set can take number 1.
    db->Execute("DELETE FROM Param WHERE TypParam = 'LIBRE'");

    messages.clear();
    pick = { "LIBRE", 2 };
    names = { "Avec EXECUTE" };
    // Declining the message that lists the EXECUTE lines stops the import, so the row count stays
    // at 2.
    reply = [](const QString& text) { return text.contains("EXECUTE") ? 2 : 1; };
    fo::reportdesign::ImportExport(nullptr, 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("EXECUTE \"DELETE FROM Client\"")) << messages[0].toStdString();
    // The line behind a quote mark is a comment and is not listed.
    EXPECT_FALSE(messages[0].contains("commentaire"));
    EXPECT_EQ(rowsOf(*db).size(), 2u);

    messages.clear();
    reply = {};
    names = { "Avec EXECUTE" };
    fo::reportdesign::ImportExport(nullptr, 0);
    EXPECT_TRUE(succeeded());
    ASSERT_EQ(rowsOf(*db).size(), 3u);
    // rows[2] is the one LIBRE row, numbered 1 as the first free number.
    EXPECT_EQ(rowsOf(*db)[2].number, 1);

    // Bytes that are no layout are not let in.
    {
        auto lib = fo::dao::DBEngine::instance().Workspaces(0).OpenDatabase(library);
        // The library row's Data is replaced by a short byte string that is not a layout.
        lib->Execute("UPDATE Param SET NomParam = 'Abîmé'");
        auto rs = lib->OpenRecordset("Param", fo::dao::dbOpenTable);
        rs->Edit();
        rs->setBytes("Data", QByteArray("\x10\x00\x00\x00" "abc", 7));
        rs->Update();
        rs->Close();
        lib->Close();
    }
    messages.clear();
    names = { "Abîmé" };
    fo::reportdesign::ImportExport(nullptr, 0);
    // The damaged data is refused with only this message, and no row is added.
    EXPECT_EQ(messages, QStringList({ "Ce paramétrage est endommagé.\nImport impossible !" }));
    EXPECT_EQ(rowsOf(*db).size(), 3u);
}

TEST_F(ParamLibraryTest, ChoosingTheLibraryFile)
{
    // Another extension asks again on the default name; capitals are accepted.
    files = { tmp.filePath("biblio.txt"), tmp.filePath("BIBLIO.FEP") };
    fo::reportdesign::ImportExport(nullptr, 1, "ECHC", 1);
    EXPECT_EQ(chooserCalls, QStringList({ "export PrmExp.Fep", "export PrmExp.Fep" }));
    ASSERT_GE(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith("La bibliothèque de paramétrage(s) doit être de type\nFep"))
        << messages[0].toStdString();
    EXPECT_TRUE(succeeded());
    EXPECT_TRUE(QFile::exists(tmp.filePath("BIBLIO.FEP")));

    // "Non" gives up; an import from a missing file does nothing.
    messages.clear();
    files = { tmp.filePath("biblio.txt") };
    // Answering 2 to the wrong-extension message gives up the export after that one message.
    reply = [](const QString&) { return 2; };
    fo::reportdesign::ImportExport(nullptr, 1, "ECHC", 1);
    EXPECT_EQ(messages.size(), 1);
    messages.clear();
    files = { tmp.filePath("absente.Fep") };
    fo::reportdesign::ImportExport(nullptr, 0);
    // A missing file chosen for import brings no message and is not created.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(QFile::exists(tmp.filePath("absente.Fep")));
}

TEST(ParamLibraryRulesTest, NumbersAndExecuteLines)
{
    // The lowest free number from 1 is returned, and 0 is returned when every number up to the
    // maximum is taken. For example, with 1, 2 and 4 taken the result is 3, while 1 and 2 taken
    // under a maximum of 2 give 0.
    EXPECT_EQ(ParamLibrary::ImportNumber({}, 99), 1);
    EXPECT_EQ(ParamLibrary::ImportNumber({ 1, 2, 4 }, 99), 3);
    EXPECT_EQ(ParamLibrary::ImportNumber({ 1, 2 }, 2), 0);
    // Lines are split on CRLF or LF, matched without regard to case, trimmed of leading blanks,
    // and skipped when they start with a quote mark. EXECUTE may appear anywhere in a line, as in
    // "Z = EXECUTE".
    EXPECT_EQ(ParamLibrary::ExecuteLines("A\r\n  execute \"x\"\r\n' EXECUTE y\nZ = EXECUTE"),
        QStringList({ "execute \"x\"", "Z = EXECUTE" }));
}

} // namespace

namespace {

// The import reads outside bytes as a layout before letting them in: every cut and many
// changed bytes of a real layout are read or refused, never a crash.
TEST(ParamLibraryRulesTest, DamagedDataIsReadOrRefusedNeverACrash)
{
    // The script holds a non-ASCII character, so the written text is not plain ASCII.
    fo::report::EditionLayout source = designertest::layoutWithScript("IMPRIMER Detail\r\nX = 2 × 3\r\n");
    // A copy of the first element is turned into a rubric with a number format, so the layout
    // holds two elements of different kinds.
    source.elements.push_back(source.elements[0]);
    source.elements[1].kind = fo::report::KindRubric;
    source.elements[1].format = "#,##0.00";
    const QByteArray data = fo::report::LayoutData::write(source);
    fo::report::EditionLayout layout;
    // The untouched bytes read back without error under version 7, which the damaged cases are
    // measured against.
    ASSERT_EQ(fo::report::LayoutData::read(data, 7, layout), "");
    for (qsizetype size = 0; size < data.size(); ++size) {
        fo::report::EditionLayout cut;
        // Every shorter prefix of the data, including the empty one, must be refused with a
        // message.
        EXPECT_NE(fo::report::LayoutData::read(data.left(size), 7, cut), "") << size;
    }
    quint32 seed = 12345;
    // The fixed seed makes the 2000 rounds the same on every run. Each round changes 1 to 4 bytes
    // and only requires that read returns.
    for (int round = 0; round < 2000; ++round) {
        QByteArray changed = data;
        for (int n = 0; n < 1 + round % 4; ++n) {
            seed = seed * 1103515245u + 12345u;
            changed[qsizetype((seed >> 8) % quint32(changed.size()))] = char(seed >> 24);
        }
        fo::report::EditionLayout any;
        fo::report::LayoutData::read(changed, 7, any);
    }
}

} // namespace
