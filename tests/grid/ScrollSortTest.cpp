// Sorting the lines by a column: one stable order, blank lines last, whole keys, two-digit years
// in the window of today.
#include "GridTestSupport.h"
#include "platform/vb/DateTime.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace fo::grid;
using fo::vb::Variant;
using gridtest::MessageCapture;
using gridtest::RecordingHost;

namespace {

// Records the sorts the grid hands to the host and the notices it sends after sorting itself, as
// text a test can compare.
class SortHost : public RecordingHost {
public:
    QStringList sorts;
    void TriScroll(const QString&, const QString& id, const QString& champ, bool asc) override
    {
        // Trace: id "Mt", an empty field and descending give "Mt//desc".
        sorts << id + QLatin1Char('/') + champ + (asc ? QStringLiteral("/asc") : QStringLiteral("/desc"));
    }
    void AvertirTriScroll(const QString&, const QString& id) override
    {
        sorts << QStringLiteral("sorted ") + id;
    }
};

// Up to 1000 memory lines, with a text, a number, a long text and a date column to sort on.
class ScrollSort : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.grid = &grid;
        host.columns = { { "Tag", { 1, entrytype::Text, "20", colstyle::Editable } },
            { "Mt", { 2, entrytype::Number, "8.2", colstyle::Editable } },
            { "Lib", { 3, entrytype::Text, "80", colstyle::Editable } },
            { "Dt", { 4, entrytype::Date, "JMA", colstyle::Editable } } };
        grid.setHost(&host);
        grid.setStyle(gridstyle::Memory);
        grid.setMaxligne(1000);
        grid.setListeColOrigine(QStringLiteral("Tag@40//Mt@60//Lib@80//Dt@60//"));
        grid.FinParam(true);
    }
    // One line per value of 'column'; an empty text leaves the whole line blank.
    void fill(const QString& column, const QStringList& values)
    {
        // Skipping an empty value leaves the line without even a Tag, so it is blank. Tag t<n>
        // names line n by its place before the sort.
        for (int i = 0; i < values.size(); ++i) {
            if (values[i].isEmpty())
                continue;
            grid.setDonneeL(i + 1, QStringLiteral("Tag"), QStringLiteral("t%1").arg(i + 1));
            grid.setDonneeL(i + 1, column, values[i]);
        }
        // A blank last line must still count as a line.
        for (int i = grid.CurMaxLigne() + 1; i <= values.size(); ++i)
            grid.setDonneeL(i, QStringLiteral("Tag"), Variant());
    }
    QStringList tags()
    {
        QStringList out;
        for (int i = 1; i <= grid.CurMaxLigne(); ++i)
            out << grid.DonneeL(i, QStringLiteral("Tag")).toString();
        return out;
    }

    MessageCapture capture;
    SortHost host;
    Scroll grid;
};

// Each case sorts one column, ordre 0 ascending and 1 descending. Trace of "amounts ascending":
// 5,3,5,blank,1 gives t5 (1), t2 (3), t1 and t3 (both 5, in their first order), then the blank.
// Descending keeps t1 before t3 and still puts the blank last.
TEST_F(ScrollSort, KeysOfEveryTypeInBothDirections)
{
    // The two texts differ only after 60 equal characters. longA sorting before longB shows that
    // the whole text is compared.
    const QString longA = QString(60, QLatin1Char('x')) + QStringLiteral("a");
    const QString longB = QString(60, QLatin1Char('x')) + QStringLiteral("b");
    struct Case {
        const char* name;
        QString column;
        QStringList values;
        int ordre;
        QStringList expected;
    };
    const QList<Case> cases = {
        { "amounts ascending", "Mt", { "5", "3", "5", "", "1" }, 0, { "t5", "t2", "t1", "t3", "" } },
        { "amounts descending", "Mt", { "5", "3", "5", "", "1" }, 1, { "t1", "t3", "t2", "t5", "" } },
        { "texts compared whole", "Lib", { longB, longA, "abc" }, 0, { "t3", "t2", "t1" } },
        // In 2026 two-digit years mean 1976 to 2075.
        { "two-digit years", "Dt", { "01/01/29", "01/01/30", "15/06/99", "02/01/00", "01/01/76", "01/01/75" }, 0,
            { "t5", "t3", "t4", "t1", "t2", "t6" } },
        { "two-digit years descending", "Dt", { "01/01/29", "01/01/30", "", "02/01/00" }, 1,
            { "t2", "t1", "t4", "" } },
    };
    // The fake clock fixes today, so the two-digit-year window is the same on every run.
    // ScopedClock installs it for this scope only.
    fo::vb::FakeClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    fo::vb::ScopedClock scoped(clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid.EffaceDonnee();
        fill(c.column, c.values);
        // Sorting must neither add nor drop lines, blank ones included.
        const int lines = grid.CurMaxLigne();
        grid.TriScroll(grid.GetNumCol(c.column), c.ordre);
        EXPECT_EQ(lines, grid.CurMaxLigne());
        EXPECT_EQ(c.expected, tags()); // tags name the lines by their place before the sort
    }
}

// 250 lines take random values from 0 to 49. Every 17th index is blank: 0, 17, …, 238, which is 15
// blanks. Each sort must keep the same set of tags, order the numbers, and put every blank after
// every number.
TEST_F(ScrollSort, LargeGridKeepsEveryLineOnce)
{
    QStringList values;
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < 250; ++i)
        values << (i % 17 == 0 ? QString() : QString::number(random->bounded(50)));
    fill(QStringLiteral("Mt"), values);
    const QStringList before = tags();
    for (int ordre : { 0, 1 }) {
        grid.TriScroll(grid.GetNumCol(QStringLiteral("Mt")), ordre);
        const QStringList after = tags();
        ASSERT_EQ(before.size(), after.size());
        QStringList a = after, b = before;
        a.sort();
        b.sort();
        EXPECT_EQ(b, a) << "lines lost or repeated";
        // The start values lie beyond the range 0..49, so the first comparison always passes.
        double previous = ordre == 0 ? -1 : 1e9;
        bool blankSeen = false;
        for (int i = 1; i <= grid.CurMaxLigne(); ++i) {
            const Variant v = grid.DonneeL(i, QStringLiteral("Mt"));
            if (fo::core::IsBlank(v)) {
                blankSeen = true;
                continue;
            }
            EXPECT_FALSE(blankSeen) << "a line with data after a blank line, line " << i;
            const double n = fo::core::NumericValue(v);
            EXPECT_TRUE(ordre == 0 ? n >= previous : n <= previous) << "line " << i;
            previous = n;
        }
    }
}

// A single line is not sorted and the host hears nothing. In Recordset style the sort goes to the
// host's TriScroll instead, with an empty field because this host maps no fields.
TEST_F(ScrollSort, NothingToSortAndRecordsetGrids)
{
    grid.setDonneeL(1, QStringLiteral("Mt"), 4.0);
    grid.TriScroll(2, 0);
    EXPECT_TRUE(host.sorts.isEmpty()) << "one line is not sorted";

    grid.setDonneeL(2, QStringLiteral("Mt"), 1.0);
    grid.setStyle(gridstyle::Recordset);
    grid.TriScroll(2, 1);
    EXPECT_EQ(QStringList { "Mt//desc" }, host.sorts);
}

TEST_F(ScrollSort, HeaderSortGoesToLineOneAndKeepsTheTypedValue)
{
    gridtest::FakeInput input;
    grid.setInput(&input);
    fill(QStringLiteral("Mt"), { "3", "2", "1" });
    grid.GotFocus();
    grid.MoveCellule(3, QStringLiteral("Mt"));
    input.txt = QStringLiteral("9");
    grid.NumColSurvol = grid.GetNumCol(QStringLiteral("Mt"));
    EXPECT_TRUE(grid.Deplacement(movement::Sort, std::nullopt, {}, 0));
    EXPECT_EQ(1, grid.Curlig());
    EXPECT_EQ((QStringList { "t2", "t1", "t3" }), tags());
    EXPECT_EQ(9.0, fo::core::NumericValue(grid.DonneeL(3, QStringLiteral("Mt"))));
    EXPECT_EQ(QStringList { "sorted Mt" }, host.sorts);
    // The field is local, so it is detached before it goes out of scope.
    grid.setInput(nullptr);
}

} // namespace
