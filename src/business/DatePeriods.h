// Predefined date periods: their formulas, the dates a formula gives today, the SQL condition of
// a pair of date fields, and the table "SysSaisie" where each kind of field set keeps its periods.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace fo::dao {
class Database;
}
namespace fo::core {
class StationTransactions;
}

namespace fo::business {

// What a formula gives: ok false when it cannot be evaluated (the dates stay as they were).
// A null date is an open end ("VIDE").
struct FormulaDates {
    bool ok = false;
    QDate start;
    QDate end;
    // The message to show when it fails ("" when nothing is to be said), with its title.
    QString message;
    QString title;
};

// Evaluates a formula ("-15 JOURS", "1 MOIS,C", "EXE", "+VIDE") on today's date. openEndAllowed:
// the date field may stay empty (its entry format has "F").
FormulaDates EvalFormula(const QString& formula, const QDate& today, bool openEndAllowed);

// The period the report windows open on, and its formula: a company file whose list names the
// current month otherwise still opens on it.
inline const QString DefaultPeriodName = QStringLiteral("Mois courant");
inline const QString DefaultPeriodFormula = QStringLiteral("0 MOIS,C");
// What is said of a period name the list does not hold.
QString MissingPeriodText(const QString& name);

// "EXE", "SEM1", "SEM2"; false for any other name.
bool PredefinedPeriod(const QString& type, const QDate& today, QDate& from, QDate& to);
QString UnknownPeriodText(const QString& type);

// The editor's check of a formula: "" when it is correct, else the message ("!#...").
QString CheckFormula(const QString& formula);

// The SQL condition of a pair of date fields on a column ("Table.Field"): the texts of the
// fields and whether each holds a month ("MA") rather than a day. A text that is no date counts
// as empty. When the start comes after the end the two texts are swapped (the caller writes them
// back into the fields).
QString PeriodSqlClause(QString& fromText, bool fromMonth, QString& toText, bool toMonth, const QString& column);

// The periods of one kind of field set in "SysSaisie".
class PeriodStore {
public:
    explicit PeriodStore(std::shared_ptr<dao::Database> database, core::StationTransactions* transactions = nullptr);

    // Creates "SysSaisie" when the company database lacks it.
    void EnsurePeriodTable();

    struct Period {
        QString name;
        QString formula;
        int order = 0;
    };
    QList<Period> periods(const QString& code) const;
    std::optional<Period> find(const QString& code, const QString& name) const;
    std::optional<Period> at(const QString& code, int order) const;

    // A new period takes the next order of its code; two stations adding at once get distinct
    // orders. The order written, or 0 when it failed.
    int add(const QString& code, const QString& name, const QString& formula);
    bool update(const QString& code, int order, const QString& name, const QString& formula);
    bool remove(const QString& code, int order);
    // Swaps the orders of two periods of a code.
    bool swap(const QString& code, int orderA, int orderB);

    QString lastError() const { return m_error; }

private:
    std::shared_ptr<dao::Database> m_db;
    core::StationTransactions* m_transactions;
    QString m_error;
};

} // namespace fo::business
