// Date literals between # #: the day each one stands for, and the same day whichever way it is read.
#include "platform/dao/jet/JetLexer.h"
#include "platform/vb/DateTime.h"

#include <QDate>
#include <QStringList>
#include <gtest/gtest.h>
#include <random>

using fo::jet::JetLexer;

namespace {

// Day 0 is 30/12/1899.
struct DateCase {
    const char* body;
    bool ok;
    double day;
};

const DateCase kDates[] = {
    { "01/02/2026", true, 46024 },          // month first, as the program writes
    { "1/2/2026", true, 46024 },            // no leading zeros
    { "01-02-2026", true, 46024 },
    { "  01/02/2026  ", true, 46024 },
    { "12/31/2026 18:00:00", true, 46387.75 },
    { "12/31/2026   18:00", true, 46387.75 }, // several spaces before the time
    { "12/31/2026 6:00 PM", true, 46387.75 },
    { "13/03/2002", true, 37328 },          // no thirteenth month: day first
    // Two-digit years in the window of 15/12/2026 (the tests' clock): 1976 to 2075.
    { "1/2/29", true, 47120 },              // 2029
    { "1/2/30", true, 47485 },              // 2030
    { "1/2/75", true, 63921 },              // 2075
    { "1/2/76", true, 27761 },              // 1976
    { "1/2/00", true, 36527 },              // 2000
    { "02/29/2024", true, 45351 },
    { "02/29/2026", false, 0 },
    { "02/29/1900", false, 0 },
    { "04/31/2026", false, 0 },
    { "12/31/9999", true, 2958465 },
    { "01/01/0100", true, -657434 },
    { "01/01/0099", false, 0 },             // four digits stand as written: year 99
    { "01/02/202", false, 0 },
    { "01/02/20260", false, 0 },
    { "01/02/2026 24:00", false, 0 },
    { "01/02/2026 23:60", false, 0 },
    { "01/02/2026 23:59:60", false, 0 },
    { "01/02/2026 7:", false, 0 },
    { "01/02/2026 7:05:", false, 0 },
    { "01/02/2026x", false, 0 },
    { "0/02/2026", false, 0 },
    { "01/00/2026", false, 0 },
};

// The plain shape is read apart from the others; a tab in front sends any literal to the general
// reading (white space in front is allowed there only), which must find the same day or refuse it.
void expectSameReading(const QString& body)
{
    double plain = -1, general = -1;
    const bool plainOk = JetLexer::parseDateLiteral(body, plain);
    const bool generalOk = JetLexer::parseDateLiteral(QStringLiteral("\t") + body, general);
    ASSERT_EQ(plainOk, generalOk) << '"' << body.toStdString() << '"';
    if (plainOk) {
        ASSERT_EQ(plain, general) << '"' << body.toStdString() << '"';
    }
}

} // namespace

TEST(JetDateLiteral, DaysOfTheLiteralsTheProgramWritesAndTheirEdges)
{
    fo::vb::FakeClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    fo::vb::ScopedClock scoped(clock);
    for (const DateCase& c : kDates) {
        double day = -1;
        const bool ok = JetLexer::parseDateLiteral(QString::fromLatin1(c.body), day);
        EXPECT_EQ(ok, c.ok) << c.body;
        if (ok && c.ok) {
            EXPECT_EQ(day, c.day) << c.body;
        }
        expectSameReading(QString::fromLatin1(c.body));
    }
}

// Literals built from the pieces either reading knows, glued at random: digit runs of any length,
// separators, spaces and tabs, AM/PM, a month's name.
TEST(JetDateLiteral, AnyLiteralReadAsTheGeneralReadingDoes)
{
    const QStringList pieces { "/", "-", ":", " ", "  ", "\t", "PM", "am", "Jan", "." };
    std::mt19937 random(20261214);
    auto digits = [&] {
        QString run;
        const int length = 1 + int(random() % 5);
        for (int k = 0; k < length; ++k)
            run += QChar(char16_t(u'0' + (random() % 3 == 0 ? 0 : random() % 10)));
        return run;
    };
    const QStringList separators { "/", "-", ":", "." }, gaps { "", " ", "  ", "\t" };
    auto any = [&](const QStringList& list) { return list[int(random() % list.size())]; };
    for (int n = 0; n < 300000; ++n) {
        QString body;
        if (n % 2) {
            // Nearly the program's own shape: month, day, year, then a time now and then.
            body = any(gaps) + digits() + any(separators) + digits() + any(separators) + digits();
            if (random() % 2)
                body += any(gaps) + digits() + any(separators) + digits();
            if (random() % 2)
                body += any(separators) + digits();
            body += any(gaps);
        } else {
            const int count = 1 + int(random() % 10);
            for (int k = 0; k < count; ++k)
                body += random() % 2 ? digits() : any(pieces);
        }
        expectSameReading(body);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

// Every day the program may write back, month first, in four digits and in two (1976 to 2075, the
// window of the tests' clock), with or without a time: the day counted from 30/12/1899.
TEST(JetDateLiteral, EveryDayWrittenMonthFirstReadsBackAsThatDay)
{
    fo::vb::FakeClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    fo::vb::ScopedClock scoped(clock);
    const QDate epoch(1899, 12, 30);
    int second = 0;
    for (QDate d(1800, 1, 1); d <= QDate(2200, 12, 31); d = d.addDays(1)) {
        const double day = double(epoch.daysTo(d));
        second = (second + 7919) % 86400;
        const double withTime = day >= 0 ? day + second / 86400.0 : day - second / 86400.0;
        const QString time = QString(" %1:%2:%3").arg(second / 3600, 2, 10, QChar('0'))
                                 .arg(second / 60 % 60, 2, 10, QChar('0')).arg(second % 60, 2, 10, QChar('0'));
        QStringList written { d.toString("MM/dd/yyyy"), d.toString("M/d/yyyy") };
        if (d.year() >= 1976 && d.year() <= 2075)
            written << d.toString("MM/dd/yy") << d.toString("M-d-yy");
        for (const QString& text : written) {
            double read = -1;
            ASSERT_TRUE(JetLexer::parseDateLiteral(text, read)) << text.toStdString();
            ASSERT_EQ(read, day) << text.toStdString();
            ASSERT_TRUE(JetLexer::parseDateLiteral(text + time, read)) << (text + time).toStdString();
            ASSERT_EQ(read, withTime) << (text + time).toStdString();
        }
    }
}
