// Currency amounts at the edges of what a REAL in units holds: refused before any write, or
// stored exactly as before.
#include "DaoFixture.h"

#include <climits>
#include <cstring>

using namespace daotest;

namespace {

struct Way {
    const char* name;
    const char* source;
    int type;
    bool edit; // Edit of the row there, else AddNew
};

const Way kWays[] = {
    {"table AddNew", "Echeance", dbOpenTable, false},
    {"table Edit", "Echeance", dbOpenTable, true},
    {"dynaset AddNew", "Echeance", dbOpenDynaset, false},
    {"dynaset Edit", "Echeance", dbOpenDynaset, true},
    {"query AddNew", "SELECT * FROM Echeance WHERE TypeTiers = 'C' ORDER BY Numero", dbOpenDynaset, false},
    {"query Edit", "SELECT * FROM Echeance WHERE TypeTiers = 'C' ORDER BY Numero", dbOpenDynaset, true},
};

constexpr qint64 k2p51 = qint64(1) << 51; // 225179981368.5248: every unit comes back below it
constexpr qint64 k2p53 = qint64(1) << 53;

class CurrencyLimitsTest : public DaoTest {
protected:
    std::unique_ptr<Recordset> openAt(const Way& way)
    {
        auto rs = db->OpenRecordset(QString::fromLatin1(way.source), way.type);
        if (way.edit) {
            rs->MoveFirst();
            rs->Edit();
        } else {
            rs->AddNew();
            rs->setValue(QStringLiteral("Code"), Variant(QStringLiteral("c2")));
            rs->setValue(QStringLiteral("Numero"), Variant(int16_t(2)));
        }
        return rs;
    }
    // The rows in the file, "code:amount" one after the other.
    std::string rows() const
    {
        return storedRows(path(QStringLiteral("Vestrel.mdb")),
                          "SELECT Code || ':' || quote(MontantDev) FROM Echeance ORDER BY NumEch")
            .join(QLatin1Char(' '))
            .toStdString();
    }
    // The stored amount of the last row written, as SQLite holds it.
    double lastStored() const
    {
        sqlite3* h = nullptr;
        sqlite3_open_v2(QFile::encodeName(path(QStringLiteral("Vestrel.mdb"))).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, "SELECT MontantDev FROM Echeance ORDER BY NumEch DESC LIMIT 1", -1, &s, nullptr);
        double d = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_double(s, 0) : -1;
        sqlite3_finalize(s);
        sqlite3_close_v2(h);
        return d;
    }
    qint64 lastRead() const
    {
        auto rs = db->OpenRecordset(QStringLiteral("SELECT MontantDev FROM Echeance ORDER BY NumEch DESC"), dbOpenSnapshot);
        return rs->value(QStringLiteral("MontantDev")).currencyValue().raw();
    }
};

// Past what a REAL gives back to the ten-thousandth, up to the Currency kind's own limits: error
// 6 at the update, the edit kept for a correction, nothing in the file.
TEST_F(CurrencyLimitsTest, AmountThatCannotComeBackIsRefusedBeforeWriting)
{
    // 274877945610.03 is an amount a window lets be typed: it would come back 274877945610.0301.
    const qint64 refused[] = {LLONG_MAX, LLONG_MIN, LLONG_MAX - 1022, 2748779456100300, -2748779456108046, k2p53 + 1};
    for (const Way& way : kWays) {
        for (qint64 raw : refused) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(QLatin1String(way.name)).arg(raw).toStdString());
            db->Execute(QStringLiteral("DELETE FROM Echeance"));
            addDueDate(QStringLiteral("C"), QStringLiteral("c1"), 1, QStringLiteral("5"));
            const std::string before = rows();
            auto rs = openAt(way);
            rs->setValue(QStringLiteral("MontantDev"), Variant(Currency::fromRaw(raw)));
            QString message;
            const int number = errorOf([&] {
                try {
                    rs->Update();
                } catch (const fo::vb::RuntimeError& e) {
                    message = e.description();
                    throw;
                }
            });
            EXPECT_EQ(number, 6);
            EXPECT_EQ(message.toStdString(), "Dépassement de capacité");
            EXPECT_EQ(rs->EditMode(), way.edit ? dbEditInProgress : dbEditAdd);
            EXPECT_EQ(rows(), before);
            // Corrected, the same edit goes through, once.
            rs->setValue(QStringLiteral("MontantDev"), Variant(Currency::fromRaw(123456)));
            EXPECT_EQ(errorOf([&] { rs->Update(); }), 0);
            EXPECT_EQ(rs->EditMode(), dbEditNone);
            EXPECT_EQ(rows(), way.edit ? "c1:12.3456" : "c1:5.0 c2:12.3456");
        }
    }
}

// Every amount that came back whole still stores the same REAL and reads back the same, the
// largest ones included.
TEST_F(CurrencyLimitsTest, AmountThatComesBackStoresTheSameReal)
{
    const qint64 kept[] = {k2p51 - 1, -(k2p51 - 1), k2p51, k2p53, -k2p53, qint64(1) << 60,
                           LLONG_MAX - 1023, LLONG_MIN + 1024, 1, -1};
    for (const Way& way : kWays) {
        for (qint64 raw : kept) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(QLatin1String(way.name)).arg(raw).toStdString());
            db->Execute(QStringLiteral("DELETE FROM Echeance"));
            addDueDate(QStringLiteral("C"), QStringLiteral("c1"), 1, QStringLiteral("5"));
            auto rs = openAt(way);
            rs->setValue(QStringLiteral("MontantDev"), Variant(Currency::fromRaw(raw)));
            ASSERT_EQ(errorOf([&] { rs->Update(); }), 0);
            EXPECT_EQ(rows().find("c2:") != std::string::npos, !way.edit);
            const double stored = lastStored();
            const double expected = double(raw) / 10000.0;
            EXPECT_EQ(std::memcmp(&stored, &expected, sizeof stored), 0) << stored << " " << expected;
            EXPECT_EQ(lastRead(), raw);
        }
    }
}

} // namespace
