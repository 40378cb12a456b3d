// Customer dunning: the selection of the due dates to dun, the letters' queries, the choice the
// grid hands back, and the rule that raises a due date's level.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::dunning {

// What a due date still owes, as SQL.
inline const QString kRemainingDueSql
    = QStringLiteral("(Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev)");

// The customer table of the linked application as the selection joins it: the table, its key
// field and, in this order, civility, name, address, address continued, postal code, town,
// country and telephone ("" when the application has no such field).
struct DunningCustomerTable {
    QString table;
    QString key;
    QString fields[8];
};
// The grid's aliases of the customer columns, in the order of DunningCustomerTable::fields.
extern const char* const kCustomerAliases[8];

// The customer table when it can be joined from the company database; nullopt otherwise (the
// run then has no customer columns).
std::optional<DunningCustomerTable> FindDunningCustomerTable(dao::Database& company, const QString& sourceLetter);

struct DunningCriteria {
    vb::Date date; // due on or before
    vb::Currency minimum;
    QString codeCriteria = QStringLiteral("Tout");
    QString accountCriteria = QStringLiteral("Tout");
    QString mode = QStringLiteral("O"); // "O": every payment mode
    bool detailed = false;
    std::optional<DunningCustomerTable> customers;
    // Set by ApplyConvertedMinimum: the due dates of the rows that reach the minimum once
    // converted; the queries then take them instead of comparing raw amounts.
    std::optional<std::vector<qint32>> reachingMinimum;
};

// What a due date still owes converted into the company's currency at its due date, as the
// letters total it (amount, due date, currency, source letter); nullopt without a rate.
using DunningConverter = std::function<std::optional<vb::Currency>(
    vb::Currency amount, const vb::Variant& date, const QString& devise, const QString& provApp)>;

// A customer of the run: its code and account kept apart, so that "AB"+"1" never meets "A"+"B1".
struct DunningKey {
    QString code;
    QString compte;
    bool operator==(const DunningKey& o) const { return code == o.code && compte == o.compte; }
};

struct DunningEntry {
    DunningKey key;
    int level = 1; // 1..10
};

// One currency of one customer, chosen in the grouped grid.
struct DunningCurrencyKey {
    DunningKey key;
    QString devise;
};

// What the grid hands back: one letter per customer, and the rows chosen.
struct DunningSelection {
    std::vector<DunningEntry> entries;
    std::vector<qint32> numEch; // detailed mode
    std::vector<DunningCurrencyKey> devises; // grouped mode
    int count = 0; // rows ticked
    bool empty() const { return entries.empty(); }
    // The list as the original texts showed it: key ";" last digit of the level "|" per customer.
    QString listText() const;
};

// The minimum compared with what the letters total: each due date's remaining due rounded to the
// cent, converted into the company's currency at its due date and rounded again, summed per
// customer, account, source and currency (per due date when detailed). A row whose currency has
// no rate is compared as it stands. Fills criteria.reachingMinimum. Empty converter: the linked
// applications' conversion.
void ApplyConvertedMinimum(dao::Database& company, DunningCriteria& criteria, const DunningConverter& convert = {});

// The grid's query: one row per customer, account, source and currency, or per due date.
QString DunningSelectionQuery(const DunningCriteria& criteria);
// The grouped query without customer columns (the list's parameter set 1).
QString DunningGroupedQuery(const DunningCriteria& criteria);
// The due dates of one customer (or of the whole run without key) restricted to the rows
// chosen in the grid; the criteria of the selection apply too.
QString DunningLetterQuery(
    const DunningCriteria& criteria, const DunningKey* key, const DunningSelection& selection);

// Levels: "0" stands for 10; an unconfirmed level (negative) counts by its absolute value.
int LevelOfDigit(QChar digit);
QChar DigitOfLevel(int level);
int CurrentLevel(int numRela);
// The level the grid proposes for a current level: one more, never above 10.
int ProposedLevel(int currentLevel);
// The level a due date gets from a letter of level n.
int NextDueDateLevel(int numRela, int letterLevel, bool detailed, bool automatic);

// The civility a letter prints before the customer's name: none when the name already starts
// with it ("M. et Mme Martin"), so that it is not written twice.
QString LetterCivility(const QString& civility, const QString& name);

// A row of the grid as the validation reads it.
struct DunningGridRow {
    QString code, compte, devise;
    qint32 numEch = 0;
    int level = 1;
    bool selected = false;
};
// The rows ticked, merged by customer; askDifferent(compte) is asked once per account whose
// rows carry different levels (true keeps the highest, false abandons: nullopt).
std::optional<DunningSelection> BuildDunningSelection(const std::vector<DunningGridRow>& rows, bool detailed,
    const std::function<bool(const QString& compte)>& askDifferent);

} // namespace fo::dunning
