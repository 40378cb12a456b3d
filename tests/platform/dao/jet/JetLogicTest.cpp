// Runs every case file of data/ (a Jet statement and its expected rows or error) on the fixture.
#include "SqlLogicRunner.h"
#include "TestSchema.h"

#include "platform/vb/DateTime.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace fotest;

// Parameterized by the file name of one case file.
class JetLogicFile : public ::testing::TestWithParam<std::string> { };

TEST_P(JetLogicFile, RowsAndErrorsAsExpected)
{
    // A fixed clock keeps results that depend on the current date the same on every run.
    fo::vb::FakeClock clock(QDateTime(QDate(2026, 6, 15), QTime(10, 30)));
    fo::vb::ScopedClock useClock(clock);
    TestSchema schema;
    sqlite3* db = openFixture(schema);
    // fixture.data runs first on the same connection, and its failures are reported apart from
    // those of the case file.
    LogicResult fixture = runLogicFile(QStringLiteral(FO_TEST_DATA_DIR "/fixture.data"), db, schema);
    EXPECT_TRUE(fixture.failures.isEmpty()) << fixture.failures.join(u'\n').toStdString();
    LogicResult r = runLogicFile(QStringLiteral(FO_TEST_DATA_DIR "/") + QString::fromStdString(GetParam()), db, schema);
    // A case file with no cases fails.
    EXPECT_GT(r.cases, 0);
    EXPECT_TRUE(r.failures.isEmpty()) << r.failures.join(u'\n').toStdString();
    sqlite3_close(db);
}

static std::vector<std::string> caseFiles()
{
    std::vector<std::string> files;
    // Only *.test files are taken, sorted by name, so fixture.data never becomes a parameter.
    for (const QString& f : QDir(QStringLiteral(FO_TEST_DATA_DIR)).entryList({ QStringLiteral("*.test") }, QDir::Files, QDir::Name))
        files.push_back(f.toStdString());
    return files;
}

// The test name is the file name cut at its first dot, so "a.b.test" gives "a".
INSTANTIATE_TEST_SUITE_P(Files, JetLogicFile, ::testing::ValuesIn(caseFiles()),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param.substr(0, info.param.find('.')); });
