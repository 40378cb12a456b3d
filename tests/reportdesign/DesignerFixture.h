// Small parameter databases and report type catalogues for the designer's tests.
#pragma once

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "report/layouts/EditionParam.h"
#include "report/layouts/RubricCatalogue.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace designertest {

// Builds a fresh database at path from the PrmEdt structure description, created in the engine's
// first workspace; a structure file that cannot be read is reported through EXPECT_TRUE.
inline std::shared_ptr<fo::dao::Database> makeParamDatabase(const QString& path)
{
    const auto structure
        = fo::dao::StructureReader::readFile(QStringLiteral(FO_SOURCE_DIR "/data/structure/PrmEdt.struct"));
    EXPECT_TRUE(structure.has_value());
    return fo::dao::StructureBuilder::create(fo::dao::DBEngine::instance().Workspaces(0), path, *structure);
}

// Returns a one-block layout: block "Detail" (code "D") ends at 20, and its single text element
// spans 10..200 across and 2..18 down, so it lies inside that block on a 700-wide page.
inline fo::report::EditionLayout layoutWithScript(const QString& script)
{
    fo::report::EditionLayout layout;
    layout.script = script;
    layout.pageWidth = 700;
    fo::report::LayoutBlock block;
    block.name = QStringLiteral("Detail");
    block.code = QStringLiteral("D");
    block.bottom = 20;
    layout.blocks.push_back(block);
    fo::report::LayoutElement text;
    text.left = 10;
    text.right = 200;
    text.top = 2;
    text.bottom = 18;
    text.text = QStringLiteral("Libellé");
    layout.elements.push_back(text);
    return layout;
}

// Stores the set under type and number through EditionParamStore; because ASSERT_TRUE sits in a
// void helper, a failed save only returns from here, so the calling test carries on unless it
// checks for fatal failures itself.
inline void addSet(fo::dao::Database& db, const QString& type, int number, const QString& name,
    const QString& script = QStringLiteral("IMPRIMER Detail\r\n"), bool modifiable = true)
{
    const auto saved = fo::report::EditionParamStore(db).SaveEditionParam(
        type, number, name, layoutWithScript(script), modifiable);
    ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
}

// The caller's int is narrowed to qint16 for maxSets, and every type built here reads the
// "Echeance" table.
inline fo::report::ReportTypeEntry reportType(const QString& code, const QString& title, int maxSets = 99,
    const QString& defaultScript = QStringLiteral("IMPRIMER Detail\r\n"))
{
    fo::report::ReportTypeEntry type;
    type.code = code;
    type.title = title;
    type.maxSets = qint16(maxSets);
    type.defaultScript = defaultScript;
    type.table = QStringLiteral("Echeance");
    return type;
}

// Groups "Clients" (shown expanded) with ECHC and RGLC, "Fournisseurs" with ECHF inside a
// subgroup, and LIBRE at the top, which holds at most two sets.
inline void writeCatalogue(const QString& folder)
{
    // Leading spaces give the nesting depth and ':' introduces a type code; ":echc" is written in
    // lower case while its type is "ECHC", so the catalogue is written with a code whose case
    // differs from its type.
    const QStringList menu = { QStringLiteral("+Clients"), QStringLiteral(" :echc"), QStringLiteral(" :RGLC"),
        QStringLiteral("Fournisseurs"), QStringLiteral(" Echéances"), QStringLiteral("  :ECHF"),
        QStringLiteral(":LIBRE") };
    const std::vector<fo::report::ReportTypeEntry> types
        = { reportType("ECHC", "Echéancier clients"), reportType("RGLC", "Règlements clients"),
              reportType("ECHF", "Echéancier fournisseurs"), reportType("LIBRE", "Etat libre", 2) };
    // write reports success with an empty string and otherwise returns the error text, which is
    // printed with the failed assertion.
    const QString error = fo::report::RubricCatalogue::write(folder + "/ParamRub.Dat", menu, types);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
}

} // namespace designertest
