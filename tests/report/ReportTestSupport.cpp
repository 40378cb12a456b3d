// The report test set-up.
#include "ReportTestSupport.h"

#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"
#include "platform/dao/Database.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"

#include <QDir>

namespace fo::report::testing {

namespace {
// Catalogue text that the fixture converts into its temporary folder. It holds a menu pointing at
// ESSAI, and the type ESSAI that save() relies on, with table Echeance and rubrics 1, 20 and 21.
// It also holds a second type, PAYS, whose only settings are its name and PAYSAG O.
const char* const Catalogue =
    "MENU\n"
    "       Essais\n"
    "        :ESSAI\n"
    "TYPE   ESSAI\n"
    "NOM    Edition d'essai\n"
    "TABLE  Echeance\n"
    "RUBRIQ 1:Tiers:A:10:::\n"
    "       20:Montant:N:8.2:::#,0.00\n"
    "       21:Date:D:8:::dd/mm/yy\n"
    "TYPE   PAYS\n"
    "NOM    Edition en paysage\n"
    "PAYSAG O\n";
}

LayoutElement textElement(int left, int top, int right, int bottom, const QString& text, qint16 flags)
{
    LayoutElement e;
    e.kind = KindText;
    e.left = left;
    e.top = top;
    e.right = right;
    e.bottom = bottom;
    e.text = text;
    e.textFlags = flags;
    return e;
}

// Stacks the blocks from y = 0 downward, so each block's top is the sum of the heights before it.
// For example, heights 30 and 50 give blocks 0–30 and 30–80, and the second block's label spans y
// 30 to 45. atFoot true is stored as -1 and false as 0.
EditionLayout makeLayout(const std::vector<BlockShape>& blocks, int pageWidth)
{
    EditionLayout layout;
    layout.pageWidth = qint16(pageWidth);
    int top = 0;
    for (const BlockShape& shape : blocks) {
        LayoutBlock b;
        b.name = shape.name;
        b.top = qint16(top);
        b.bottom = qint16(top + shape.height);
        b.atFoot = shape.atFoot ? -1 : 0;
        layout.blocks.push_back(b);
        // The label is 200 wide and at most 15 high, so a block shorter than 15 gets a label
        // exactly as tall as the block.
        layout.elements.push_back(textElement(0, top, 200, top + qMin(shape.height, 15), shape.name));
        top += shape.height;
    }
    return layout;
}

// The current services are copied first so that the destructor can put them back. The parameter
// database is then built from the structure file and the catalogue is converted. After that, the
// services are pointed at the temporary folder, that database and the fakes, which are all members
// of the fixture.
ReportFixture::ReportFixture()
{
    saved = reportServices();
    QString error;
    auto structure = dao::StructureReader::readFile(QStringLiteral(FO_SOURCE_DIR "/data/structure/PrmEdt.struct"), &error);
    db = dao::StructureBuilder::create(dao::DBEngine::instance().Workspaces(), dir.filePath(QStringLiteral("PrmEdt.mdb")),
                                       *structure);
    ConvRubr::convertText(QString::fromUtf8(Catalogue), dir.filePath(RubricCatalogue::fileName()));
    ReportServices& s = reportServices();
    s.standardFolder = dir.path();
    s.dataFolder = dir.path();
    s.paramDatabase = db;
    s.devices = &devices;
    s.printers = &printers;
    s.fax = &fax;
    s.script = nullptr;
    s.multiCurrency = false;
    s.companyCurrency = QStringLiteral("E");
    s.francEuroRate = 6.55957;
    core::programState().applicationProfile = dir.filePath(QStringLiteral("Vestrel.ini"));
    // Messages are collected in shown instead of being displayed, and every one is answered with
    // 1.
    core::errorServices().showMessage = [this](const QString& text, const QString&, const QString&) {
        shown.push_back(text);
        return 1;
    };
    reportEngine().setPrinter(PrinterTriple());
}

// Undoes the constructor. The message hook is cleared and the saved services are restored while
// the fakes they point to still exist. The database is closed only if one was created.
ReportFixture::~ReportFixture()
{
    core::errorServices().showMessage = nullptr;
    reportServices() = saved;
    if (db)
        db->Close();
}

EditionRequest ReportFixture::save(const EditionLayout& layout, const QString& output)
{
    // The layout is stored as set 1 of type ESSAI with the title "Essai". The request below names
    // the same type and set, so the engine finds this layout. Its parent is the recording host.
    EditionParamStore(*db).SaveEditionParam(QStringLiteral("ESSAI"), 1, QStringLiteral("Essai"), layout);
    EditionRequest request;
    request.TypParam = QStringLiteral("ESSAI");
    request.NumParam = 1;
    request.TypeSortie = output;
    request.FParent = &host;
    return request;
}

} // namespace fo::report::testing
