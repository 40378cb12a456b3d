// Predefined date periods: formulas, SQL conditions and the table "SysSaisie".
#include "DatePeriods.h"

#include "RecordTransaction.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"

#include <QThread>
#include <algorithm>

namespace fo::business {

namespace {

// Turns date-period formulas such as "-15 JOURS", "1 MOIS,C" or "EXE" into dates, checks them for
// the formula editor, builds SQL date conditions, and keeps the periods of each code in the table
// "SysSaisie". The parse step splits a formula into option, sign, digits and unit word.
// EvalFormula reads that split against today's date, and CheckFormula runs the same parse and
// evaluation to reject what EvalFormula would fail on. PeriodStore seeks rows on the primary index
// (Code, Ordre); add and swap run inside a RecordTransaction and commit only when station
// transactions were given.
enum class Unit { None, Days, Weeks, Months, Years, Empty, Other };

// Filled by parse from the upper-cased formula: "-15 JOURS,C" gives option "C", sign '-', digits
// "15" and word "JOURS".
struct ParsedFormula {
    QString option;     // after the first ","
    QString beforeSign; // what preceded the sign
    QChar sign = QLatin1Char('+');
    bool signWritten = false;
    QString digits;
    QString word;
    Unit unit = Unit::None;
    // nullopt for a count too long to be a number of periods.
    std::optional<int> count() const
    {
        // No digits means one period, so "MOIS" counts as 1 month.
        if (digits.isEmpty())
            return 1;
        bool ok = false;
        const int n = digits.toInt(&ok);
        // Any run of more than nine digits is refused, even one with leading zeros, so the value
        // always fits in an int.
        if (!ok || digits.size() > 9)
            return std::nullopt;
        return sign == QLatin1Char('-') ? -n : n;
    }
    // The option is already trimmed by parse, so only an exact "C" or "COMPLET" counts.
    bool complete() const { return option == QLatin1String("C") || option == QLatin1String("COMPLET"); }
};

// The word must match exactly, and parse has already upper-cased it. An empty word gives None, and
// any other word gives Other, which callers then try as a predefined period name.
Unit unitOf(const QString& word)
{
    static const struct {
        const char* word;
        Unit unit;
    } words[] = { { "JOURS", Unit::Days }, { "JOUR", Unit::Days }, { "J", Unit::Days }, { "SEMAINES", Unit::Weeks },
        { "SEMAINE", Unit::Weeks }, { "S", Unit::Weeks }, { "MOIS", Unit::Months }, { "M", Unit::Months },
        { "ANNEES", Unit::Years }, { "ANNEE", Unit::Years }, { "A", Unit::Years }, { "VIDE", Unit::Empty },
        { "V", Unit::Empty } };
    if (word.isEmpty())
        return Unit::None;
    for (const auto& w : words)
        if (word == QLatin1String(w.word))
            return w.unit;
    return Unit::Other;
}

// Only the first comma separates the option. A '+' anywhere wins over a '-', so the sign position
// is the first '+' if there is one, else the first '-'. Text before the sign is kept so that
// CheckFormula can refuse it. After the sign, the leading digits form the count and the trimmed
// rest is the word, so "1 5" gives digits "1" and word "5".
ParsedFormula parse(const QString& formula)
{
    ParsedFormula p;
    QString item = formula.toUpper();
    const int comma = item.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        p.option = item.mid(comma + 1).trimmed();
        item = item.left(comma);
    }
    int at = item.indexOf(QLatin1Char('+'));
    if (at < 0 && item.contains(QLatin1Char('-'))) {
        at = item.indexOf(QLatin1Char('-'));
        p.sign = QLatin1Char('-');
    }
    if (at >= 0) {
        p.signWritten = true;
        p.beforeSign = item.left(at);
        item = item.mid(at + 1);
    }
    item = item.trimmed();
    int i = 0;
    while (i < item.size() && item[i].isDigit())
        ++i;
    p.digits = item.left(i);
    p.word = item.mid(i).trimmed();
    p.unit = unitOf(p.word);
    return p;
}

// Weeks are multiplied in 64 bits so that a large count cannot overflow int. Months and years use
// QDate's clamping, so 31 January plus one month gives the last day of February.
QDate move(Unit unit, int count, const QDate& from)
{
    switch (unit) {
    case Unit::Days:
        return from.addDays(count);
    case Unit::Weeks:
        return from.addDays(7 * qint64(count));
    case Unit::Months:
        return from.addMonths(count);
    case Unit::Years:
        return from.addYears(count);
    default:
        return from;
    }
}

// A month field such as "03/2024" is read as its first day by prefixing "01/". An empty or blank
// text, or one that does not read as a date, gives no date.
std::optional<QDate> fieldDate(const QString& text, bool month)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const vb::Variant value = core::FixDateCentury(vb::Variant(month ? QStringLiteral("01/") + trimmed : trimmed));
    if (!value.isDate())
        return std::nullopt;
    return vb::toQDate(value.dateValue());
}

// The dates the program can hold: years 100 to 9999.
bool inCalendar(const QDate& d)
{
    return d.isValid() && d.year() >= 100 && d.year() <= 9999;
}

// Jet SQL date literal, always month first: 5 March 2024 gives #03/05/2024#.
QString sqlDate(const QDate& d) { return QLatin1Char('#') + d.toString(QStringLiteral("MM/dd/yyyy")) + QLatin1Char('#'); }

// Error numbers that add treats as a lock held by another station, to be waited out. Any other
// number except the duplicate key ends add.
bool isLockError(int number)
{
    static const int locks[] = { 3008, 3009, 3046, 3158, 3186, 3187, 3188, 3189, 3197, 3202, 3211, 3212, 3218, 3260,
        3261, 3262, 3263, 3624 };
    return std::find(std::begin(locks), std::end(locks), number) != std::end(locks);
}

// Shared first part of several CheckFormula messages, which append their own detail after it.
const QString Incorrect = QStringLiteral("!#La formule de calcul des dates est incorrecte.");

} // namespace

QString MissingPeriodText(const QString& name)
{
    return QStringLiteral("!#La période \"") + name + QStringLiteral("\" n'existe pas dans la liste des périodes.@")
        + QStringLiteral("Les dates ne sont pas renseignées : choisissez une période (F4 sur les dates) ou saisissez-les.");
}

// The period is taken from today's year. For an unknown name both dates become today and the
// result is false; EvalFormula passes this result on as its ok flag.
bool PredefinedPeriod(const QString& type, const QDate& today, QDate& from, QDate& to)
{
    const QString t = type.trimmed().toUpper();
    const int year = today.year();
    if (t == QLatin1String("EXE")) {
        from = QDate(year, 1, 1);
        to = QDate(year, 12, 31);
    } else if (t == QLatin1String("SEM1")) {
        from = QDate(year, 1, 1);
        to = QDate(year, 6, 30);
    } else if (t == QLatin1String("SEM2")) {
        from = QDate(year, 7, 1);
        to = QDate(year, 12, 31);
    } else {
        from = to = today;
        return false;
    }
    return true;
}

QString UnknownPeriodText(const QString& type)
{
    return QStringLiteral("!#Le type de période ") + type + QStringLiteral(" n'existe pas.@Les périodes prédéfinies sont :@")
        + QStringLiteral("EXE, SEM1, SEM2.");
}

// A count too long to be a number, or a formula with no unit word, gives ok false with no message.
FormulaDates EvalFormula(const QString& formula, const QDate& today, bool openEndAllowed)
{
    FormulaDates r;
    const ParsedFormula p = parse(formula);
    if (!p.count())
        return r;
    const int n = *p.count();
    switch (p.unit) {
    case Unit::None:
        return r;
    // "-VIDE" leaves the start open and ends today; any other sign starts today and leaves the end
    // open. The other date stays null.
    case Unit::Empty:
        if (!openEndAllowed) {
            r.message = QStringLiteral(
                "!#La date doit être renseignée.@Vous ne pouvez pas utiliser le mot clef 'vide' pour son calcul.");
            r.title = QStringLiteral("Date");
            return r;
        }
        if (p.sign == QLatin1Char('-'))
            r.end = today;
        else
            r.start = today;
        r.ok = true;
        return r;
    case Unit::Other:
        r.ok = PredefinedPeriod(p.word, today, r.start, r.end);
        return r;
    default:
        break;
    }
    r.ok = true;
    // The period runs from today to today moved by the count. With today 10 March 2024, "-15
    // JOURS" gives 24 February to 10 March, "+1 MOIS" gives 10 March to 10 April, and a zero count
    // gives today alone.
    if (!p.complete()) {
        if (n < 0) {
            r.start = move(p.unit, n, today);
            r.end = today;
        } else {
            r.start = today;
            r.end = move(p.unit, n, today);
        }
        // A count that leaves the calendar gives no dates rather than a year no one can type.
        r.ok = inCalendar(r.start) && inCalendar(r.end);
        return r;
    }
    // Whole months or years: a positive count runs from the current one, zero or a negative
    // count starts that many back ("-1 ANNEE,C" is the previous year).
    const bool years = p.unit == Unit::Years;
    const QDate first = years ? QDate(today.year(), 1, 1) : QDate(today.year(), today.month(), 1);
    auto step = [&](const QDate& d, int k) { return years ? d.addYears(k) : d.addMonths(k); };
    // With today 10 March 2024, "1 MOIS,C" gives 1 to 31 March. "0 MOIS,C" takes max(1, 0) = 1
    // period from the month's first day, which is the whole of March. "-2 MOIS,C" gives 1 January
    // to 29 February.
    if (n > 0) {
        r.start = first;
        r.end = step(first, n).addDays(-1);
    } else {
        r.start = step(first, n);
        r.end = step(r.start, std::max(1, -n)).addDays(-1);
    }
    r.ok = inCalendar(r.start) && inCalendar(r.end);
    return r;
}

// The checks run in a fixed order: option, text before the sign, count, calendar range, then the
// unit. The first failure found is the message returned.
QString CheckFormula(const QString& formula)
{
    const ParsedFormula p = parse(formula);
    if (!p.option.isEmpty() && !p.complete())
        return QStringLiteral("!#Modifiez ") + p.option + QStringLiteral("@Après le séparateur '") + QLatin1Char(',')
            + QStringLiteral("' seule l 'indication 'COMPLET' ou 'C' peut être ajoutée.");
    if (p.signWritten && !p.beforeSign.trimmed().isEmpty())
        return QStringLiteral("!#La formule de calcul des dates est incorrecte.@Elle doit commencer par le nombre de "
                              "périodes (-15 Jours,@ +1 Mois) ; ou être égale au nom d'une période prédéfinie.@@Vérifiez : ")
            + formula.trimmed();
    if (!p.count())
        return Incorrect + QStringLiteral("@Le nombre de périodes est trop grand.");
    // The calendar range is only checked for day, week, month and year units, evaluated on today's
    // date. A count such as "+999999999 ANNEES" fails here.
    if (p.unit != Unit::None && p.unit != Unit::Other && p.unit != Unit::Empty
        && !EvalFormula(formula, vb::toQDate(vb::Today()), true).ok)
        return Incorrect + QStringLiteral("@Elle donne une date hors du calendrier (années 100 à 9999).");
    switch (p.unit) {
    case Unit::None:
        return Incorrect;
    case Unit::Other: {
        QDate from, to;
        if (!PredefinedPeriod(p.word, QDate::currentDate(), from, to))
            return UnknownPeriodText(p.word);
        // A predefined name takes no count and no sign, so both "2 EXE" and "+EXE" are refused.
        if (p.signWritten || !p.digits.isEmpty())
            return Incorrect + QStringLiteral("@Il ne peut être ajouté à une période prédéfinie.");
        if (p.complete())
            return QStringLiteral("!#Seul le calcul en mois ou en année peut être déclaré comme 'complet'.");
        return {};
    }
    case Unit::Months:
    case Unit::Years:
        return {};
    // The remaining units are days, weeks and "VIDE", none of which accept the whole-period
    // option.
    default:
        if (p.complete())
            return QStringLiteral("!#Seul le calcul en mois ou en année peut être déclaré comme 'complet'.");
        return {};
    }
}

// A text that is no date counts as empty, and with both empty the result is "". The dates and
// texts are swapped before a month end field is moved to its last day. For example, month fields
// "01/2024" and "03/2024" on column "T.F" give "(T.F between #01/01/2024# AND #03/31/2024#)".
QString PeriodSqlClause(QString& fromText, bool fromMonth, QString& toText, bool toMonth, const QString& column)
{
    std::optional<QDate> start = fieldDate(fromText, fromMonth);
    std::optional<QDate> end = fieldDate(toText, toMonth);
    if (start && end && *start > *end) {
        std::swap(start, end);
        std::swap(fromText, toText);
    }
    if (end && toMonth)
        end = QDate(end->year(), end->month(), end->daysInMonth());
    QString condition;
    if (!start && !end)
        return {};
    if (!start)
        condition = column + QStringLiteral(" <= ") + sqlDate(*end);
    else if (!end)
        condition = column + QStringLiteral(" >= ") + sqlDate(*start);
    else if (*start == *end)
        condition = column + QStringLiteral(" = ") + sqlDate(*start);
    else
        condition = column + QStringLiteral(" between ") + sqlDate(*start) + QStringLiteral(" AND ") + sqlDate(*end);
    return QLatin1Char('(') + condition + QLatin1Char(')');
}

// When transactions is null, add and swap never call commit, so their writes stand as soon as
// Update returns.
PeriodStore::PeriodStore(std::shared_ptr<dao::Database> database, core::StationTransactions* transactions)
    : m_db(std::move(database))
    , m_transactions(transactions)
{
}

// Nothing happens when there is no database or the table exists. The text fields default to "" and
// accept zero length. The primary key (Code, Ordre) is the index that every seek in this class
// uses.
void PeriodStore::EnsurePeriodTable()
{
    if (!m_db || m_db->tableExists(QStringLiteral("SysSaisie")))
        return;
    dao::TableDef table;
    table.Name = QStringLiteral("SysSaisie");
    auto text = [](const char* name, int size) {
        dao::Field f;
        f.Name = QString::fromLatin1(name);
        f.Type = dao::dbText;
        f.Size = size;
        f.AllowZeroLength = true;
        f.DefaultValue = QStringLiteral("\"\"");
        return f;
    };
    table.Fields.push_back(text("Code", 10));
    table.Fields.push_back(text("Nom", 20));
    table.Fields.push_back(text("Formule", 255));
    dao::Field order;
    order.Name = QStringLiteral("Ordre");
    order.Type = dao::dbInteger;
    order.DefaultValue = QStringLiteral("0");
    table.Fields.push_back(order);
    dao::Index code;
    code.Name = QStringLiteral("Code");
    code.Fields = dao::Index::parseFields(QStringLiteral("Code;Ordre"));
    code.Primary = code.Unique = true;
    dao::Index name;
    name.Name = QStringLiteral("Nom");
    name.Fields = dao::Index::parseFields(QStringLiteral("Code;Nom"));
    table.Indexes = { code, name };
    m_db->appendTableDef(table);
}

// The seek starts at the smallest 16-bit order, so it lands on the first row of the code. Rows are
// walked in ascending order until another code appears. A missing table gives an empty list.
QList<PeriodStore::Period> PeriodStore::periods(const QString& code) const
{
    QList<Period> list;
    if (!m_db || !m_db->tableExists(QStringLiteral("SysSaisie")))
        return list;
    auto rs = m_db->OpenRecordset(QStringLiteral("SysSaisie"), dao::dbOpenTable);
    rs->setIndex(QStringLiteral("Code"));
    rs->Seek(QStringLiteral(">="), vb::Variant(code), vb::Variant(int16_t(-32768)));
    for (; !rs->NoMatch() && !rs->isEOF(); rs->MoveNext()) {
        if (rs->value(QStringLiteral("Code")).toString() != code)
            break;
        list.append({ rs->value(QStringLiteral("Nom")).toString(), rs->value(QStringLiteral("Formule")).toString(),
            int(rs->value(QStringLiteral("Ordre")).toInt()) });
    }
    return list;
}

// Names compare without case, and the first match in order wins. at matches the order exactly.
std::optional<PeriodStore::Period> PeriodStore::find(const QString& code, const QString& name) const
{
    for (const Period& p : periods(code))
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    return std::nullopt;
}

std::optional<PeriodStore::Period> PeriodStore::at(const QString& code, int order) const
{
    for (const Period& p : periods(code))
        if (p.order == order)
            return p;
    return std::nullopt;
}

int PeriodStore::add(const QString& code, const QString& name, const QString& formula)
{
    // The unique key (code, order) refuses an order another station took meanwhile: try the next.
    // A table locked by another station's write is tried again a little later.
    for (int attempt = 0; attempt < 500; ++attempt) {
        try {
            RecordTransaction transaction(m_transactions);
            // The new order is one past the highest order of the code, and at least 1: orders 1, 2
            // and 5 give 6. Each attempt reads the list again, so a duplicate-key retry picks up
            // the other station's row.
            int order = 1;
            for (const Period& p : periods(code))
                order = std::max(order, p.order + 1);
            auto rs = m_db->OpenRecordset(QStringLiteral("SysSaisie"), dao::dbOpenTable);
            rs->AddNew();
            rs->setValue(QStringLiteral("Code"), vb::Variant(code));
            // The name and formula are cut to the field sizes of 20 and 255 characters.
            rs->setValue(QStringLiteral("Nom"), vb::Variant(name.left(20)));
            rs->setValue(QStringLiteral("Formule"), vb::Variant(formula.left(255)));
            rs->setValue(QStringLiteral("Ordre"), vb::Variant(int16_t(order)));
            rs->Update();
            if (m_transactions && !transaction.commit()) {
                m_error = QStringLiteral("La période n'a pas pu être enregistrée.");
                return 0;
            }
            return order;
        } catch (const vb::RuntimeError& e) {
            m_error = e.description();
            // A duplicate key retries at once, a lock waits 10 ms, and any other error returns 0
            // with its description in m_error. After 500 attempts, m_error keeps the last
            // description.
            if (e.number() == 3022)
                continue;
            if (!isLockError(e.number()))
                return 0;
            QThread::msleep(10);
        }
    }
    return 0;
}

// Only the name and the formula change; the row keeps its order. A row that is no longer there is
// reported as deleted by another task.
bool PeriodStore::update(const QString& code, int order, const QString& name, const QString& formula)
{
    try {
        auto rs = m_db->OpenRecordset(QStringLiteral("SysSaisie"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("Code"));
        rs->Seek(QStringLiteral("="), vb::Variant(code), vb::Variant(int16_t(order)));
        if (rs->NoMatch()) {
            m_error = QStringLiteral("!#Les données à mettre à jour@ ont été effacées par une autre tâche.");
            return false;
        }
        rs->Edit();
        rs->setValue(QStringLiteral("Nom"), vb::Variant(name.left(20)));
        rs->setValue(QStringLiteral("Formule"), vb::Variant(formula.left(255)));
        rs->Update();
    } catch (const vb::RuntimeError& e) {
        m_error = e.description();
        return false;
    }
    return true;
}

bool PeriodStore::remove(const QString& code, int order)
{
    try {
        auto rs = m_db->OpenRecordset(QStringLiteral("SysSaisie"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("Code"));
        rs->Seek(QStringLiteral("="), vb::Variant(code), vb::Variant(int16_t(order)));
        // A row that is already gone still counts as removed.
        if (!rs->NoMatch())
            rs->Delete();
    } catch (const vb::RuntimeError& e) {
        m_error = e.description();
        return false;
    }
    return true;
}

bool PeriodStore::swap(const QString& code, int orderA, int orderB)
{
    if (orderA == orderB)
        return true;
    try {
        RecordTransaction transaction(m_transactions);
        auto rs = m_db->OpenRecordset(QStringLiteral("SysSaisie"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("Code"));
        auto setOrder = [&](int from, int to) {
            rs->Seek(QStringLiteral("="), vb::Variant(code), vb::Variant(int16_t(from)));
            if (rs->NoMatch())
                throw vb::RuntimeError(3167, QStringLiteral("Enregistrement supprimé."));
            rs->Edit();
            rs->setValue(QStringLiteral("Ordre"), vb::Variant(int16_t(to)));
            rs->Update();
        };
        // Through a free order, so that the unique key never sees two rows on one order.
        const int parked = -std::max(orderA, orderB) - 1;
        setOrder(orderA, parked);
        setOrder(orderB, orderA);
        setOrder(parked, orderB);
        if (m_transactions && !transaction.commit())
            return false;
    } catch (const vb::RuntimeError& e) {
        m_error = e.description();
        return false;
    }
    return true;
}

} // namespace fo::business
