// The temporary files an older rewrite of "Ste.Dat" left in a company's folder go at start; the
// user's files of resembling names stay.
#include "app/company/CompanyFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct LeftoverCase {
    const char* name; // UTF-8
    bool goes;
};

const LeftoverCase kLeftovers[] = {
    { "Ste.Dat.Qx7Zp2", true },
    { "ste.dat.000000", true },
    { "STE.DAT.ZZZZZZ", true },
    { "\xC5\xBFte.Dat.Qx7Zp2", true },      // long s: the same letter as s, read in any case
    { "Ste.Dat.Qx7\xE2\x84\xAAp2", true },  // Kelvin sign: the same letter as k
    { "Ste.Dat.Qx7Zp", false },
    { "Ste.Dat.Qx7Zp2a", false },
    { "Ste.Dat.Qx7-p2", false },
    { "Ste.Dat.Qx7\xC3\xA9p2", false },
    { "Ste.Dat.Qx7 p2", false },
    { "Ste.Dat..Qx7Zp", false },
    { "Ste.Dat", false },
    { "Ste.Dat.", false },
    { "Ste.DatxQx7Zp2", false },
    { "Ste_Dat.Qx7Zp2", false },
    { ".Ste.Dat.Qx7Zp2", false },
    { "xSte.Dat.Qx7Zp2", false },
    { " Ste.Dat.Qx7Zp2", false },
    { "Ste.Dat.sauve1", true },             // six letters or digits: a temporary name
    { "Ste.Dat.sauve", false },
};

TEST(SteDatLeftovers, OnlyTheTemporaryNamesGo)
{
    QTemporaryDir root;
    const QString company = root.filePath("SOC1") + "/";
    ASSERT_TRUE(QDir().mkpath(company));
    QFile steDat(company + "Ste.Dat");
    ASSERT_TRUE(steDat.open(QIODevice::WriteOnly));
    steDat.close();
    for (const LeftoverCase& c : kLeftovers) {
        QFile f(company + QString::fromUtf8(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << c.name;
    }
    fo::app::RepairCompanyFolders(root.path());
    for (const LeftoverCase& c : kLeftovers)
        EXPECT_EQ(QFile::exists(company + QString::fromUtf8(c.name)), !c.goes) << c.name;
    EXPECT_TRUE(QFile::exists(company + "Ste.Dat"));
}

// A link of a temporary name goes, never the user's file it points to.
TEST(SteDatLeftovers, ALinkGoesNotItsTarget)
{
    QTemporaryDir root;
    const QString company = root.filePath("SOC1") + "/";
    ASSERT_TRUE(QDir().mkpath(company));
    const QString mine = root.filePath("Ste.Dat");
    QFile f(mine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(QFile::link(mine, company + "Ste.Dat.Lk0001"));
    fo::app::RepairCompanyFolders(root.path());
    EXPECT_FALSE(QFileInfo(company + "Ste.Dat.Lk0001").isSymLink());
    EXPECT_TRUE(QFile::exists(mine));
}

} // namespace
