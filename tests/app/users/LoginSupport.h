// A company database holding only SysUtil as the reference structure defines it, for login tests.
#pragma once

#include "app/users/PasswordHash.h"
#include "app/users/TextScrambler.h"
#include "core/errors/MessageSink.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fotest {

inline std::shared_ptr<fo::dao::Database> createUsersDatabase(fo::dao::Workspace& ws, const QString& path)
{
    const QString folder = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
    QString error;
    auto structure = fo::dao::StructureReader::readFiles(
        {folder + "Vestrel.struct", folder + "fragments/Vestrel-system.struct"}, &error);
    EXPECT_TRUE(structure) << error.toStdString();
    fo::dao::Structure lean;
    lean.name = structure->name;
    lean.tables.push_back(*structure->table(QStringLiteral("SysUtil")));
    return fo::dao::StructureBuilder::create(ws, path, lean);
}

// A row written as the old program did: the password scrambled, not hashed.
inline void addLegacyUser(fo::dao::Database& db, const QString& name, const QString& password)
{
    auto rs = db.OpenRecordset(QStringLiteral("SysUtil"), fo::dao::dbOpenTable);
    rs->AddNew();
    rs->setValue(QStringLiteral("Nom"), fo::vb::Variant(name));
    rs->setValue(QStringLiteral("CodeUtil"),
                 fo::vb::Variant(fo::app::ScrambleText(password, fo::core::MessageSink::silent())));
    rs->setValue(QStringLiteral("Droits"), fo::vb::Variant(QString()));
    rs->Update();
}

} // namespace fotest
