// Currency rates and conversions.
#include "Currencies.h"

#include "ReceivablesRules.h"
#include "business/BusinessHelpers.h"
#include "core/data/DataAccess.h"
#include "core/data/Profiles.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"

#include <cmath>

namespace fo::receivables {

namespace {

// The codes of the Euro and Franc rows in "DeviseE", always compared case-insensitively through
// same().
const QString Euro = QStringLiteral("E");
const QString Franc = QStringLiteral("F");

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The whole day of a date serial, so that a time part never shifts a date comparison: 36160.75 and
// 36160.1 are the same day.
double day(double serial)
{
    return std::floor(serial);
}

vb::Date defaultCutOff()
{
    return vb::DateSerial(1998, 12, 31);
}

} // namespace

// A DateButoir that FixDateCentury cannot turn into a date keeps the default cut-off. Any case and
// spacing of the OutEnEuro text counts, so "non " turns euro output off, while an empty text
// leaves it on.
CurrencySettings CurrencySettingsFrom(const QString& dateButoir, const QString& outEnEuro)
{
    CurrencySettings s;
    s.cutOff = defaultCutOff();
    if (!dateButoir.trimmed().isEmpty()) {
        const vb::Variant d = core::FixDateCentury(vb::Variant(dateButoir.trimmed()));
        if (d.isDate())
            s.cutOff = d.dateValue();
    }
    const QString out = outEnEuro.trimmed().toUpper();
    s.euroOutput = out != QLatin1String("N") && out != QLatin1String("NON");
    return s;
}

CurrencySettings ReadCurrencySettings()
{
    return CurrencySettingsFrom(core::ReadIni(QStringLiteral("Devise"), QStringLiteral("DateButoir")),
        core::ReadIni(QStringLiteral("Devise"), QStringLiteral("OutEnEuro")));
}

// Reads the profile afresh on each call, as EuroOutputEnabled also does.
vb::Date CurrencyCutOffDate()
{
    return ReadCurrencySettings().cutOff;
}

bool EuroOutputEnabled()
{
    return ReadCurrencySettings().euroOutput;
}

CurrencyTables::CurrencyTables(std::shared_ptr<dao::Database> database)
    : m_database(std::move(database))
{
    if (!m_database)
        throw vb::RuntimeError(3420, QStringLiteral("Objet invalide ou n'est plus défini."));
}

// Borrows the caller's recordsets: only the views point at them and the owning pointers stay
// empty, so destruction never closes them. m_database stays null here, so a missing view cannot be
// opened later.
CurrencyTables::CurrencyTables(dao::Recordset* currencies, dao::Recordset* rates)
    : m_currencyView(currencies)
    , m_rateView(rates)
{
}

CurrencyTables::~CurrencyTables() = default;

// Opens "DeviseE" on first use and keeps it open. The Code index is set on every call, so the Seek
// in seekCurrency searches by code whatever index the recordset was left on.
dao::Recordset& CurrencyTables::currencies()
{
    if (!m_currencyView) {
        if (!m_database)
            throw vb::RuntimeError(3078, QStringLiteral("Table DeviseE introuvable."));
        m_currencies = m_database->OpenRecordset(QStringLiteral("DeviseE"), dao::dbOpenTable);
        m_currencyView = m_currencies.get();
    }
    m_currencyView->setIndex(QStringLiteral("Code"));
    return *m_currencyView;
}

bool CurrencyTables::seekCurrency(const QString& code)
{
    // An empty code fails at once and never opens the table.
    if (code.isEmpty())
        return false;
    dao::Recordset& rs = currencies();
    rs.Seek(QStringLiteral("="), vb::Variant(code));
    return !rs.NoMatch();
}

// Seek "<=" on the CodeDate index lands on the last line at or before (code, date). When the code
// has no line that early, Seek can land on another code's last line, and the Code check turns that
// into no line.
std::optional<CurrencyTables::RateLine> CurrencyTables::rateLine(const QString& code, vb::Date date)
{
    if (!m_rateView) {
        if (!m_database)
            return std::nullopt;
        m_rates = m_database->OpenRecordset(QStringLiteral("Devisel"), dao::dbOpenTable);
        m_rateView = m_rates.get();
    }
    m_rateView->setIndex(QStringLiteral("CodeDate"));
    // A line dated later in the day still applies to that day.
    m_rateView->Seek(QStringLiteral("<="), vb::Variant(code), vb::Variant(vb::Date(day(date.serial()) + 0.99999)));
    if (m_rateView->NoMatch() || !same(m_rateView->value(QStringLiteral("Code")).toString(), code))
        return std::nullopt;
    // A null column reads as 0, which callers take as no rate.
    const vb::Variant e = m_rateView->value(QStringLiteral("valeuro"));
    const vb::Variant f = m_rateView->value(QStringLiteral("valeur"));
    return RateLine { e.isNull() ? 0.0 : e.toDouble(), f.isNull() ? 0.0 : f.toDouble() };
}

// The Euro row is written only when it is missing and is never edited. The Franc row is created or
// edited, and in both cases its valeuro becomes the parity. Any failed update raises error 3022.
void CreateDefaultCurrencies(CurrencyTables& tables, double parity)
{
    dao::Recordset& rs = tables.currencies();
    const vb::Variant entry(vb::DateSerial(1999, 1, 1));
    if (!tables.seekCurrency(Euro)) {
        rs.AddNew();
        rs.setValue(QStringLiteral("Code"), vb::Variant(Euro));
        rs.setValue(QStringLiteral("Nom"), vb::Variant("Euro"));
        rs.setValue(QStringLiteral("Symbole"), vb::Variant("EUR"));
        rs.setValue(QStringLiteral("DeviseIn"), vb::Variant(true));
        rs.setValue(QStringLiteral("DateIn"), entry);
        rs.setValue(QStringLiteral("valeuro"), vb::Variant(1.0));
        rs.setValue(QStringLiteral("note"), vb::Variant(QString()));
        rs.setValue(QStringLiteral("datedermodif"), vb::Variant(vb::Now()));
        if (core::UpdateRecord(rs, true) != core::WriteOk)
            throw vb::RuntimeError(3022, QStringLiteral("Devise E"));
    }
    if (!tables.seekCurrency(Franc)) {
        rs.AddNew();
        rs.setValue(QStringLiteral("Code"), vb::Variant(Franc));
        rs.setValue(QStringLiteral("Nom"), vb::Variant("Franc"));
        rs.setValue(QStringLiteral("Symbole"), vb::Variant("FF"));
        rs.setValue(QStringLiteral("note"), vb::Variant(QString()));
        rs.setValue(QStringLiteral("datedermodif"), vb::Variant(vb::Now()));
        rs.setValue(QStringLiteral("DeviseIn"), vb::Variant(true));
        rs.setValue(QStringLiteral("DateIn"), entry);
    } else {
        rs.Edit();
    }
    rs.setValue(QStringLiteral("valeuro"), vb::Variant(parity));
    if (core::UpdateRecord(rs, true) != core::WriteOk)
        throw vb::RuntimeError(3022, QStringLiteral("Devise F"));
}

// Always returns the constant. A stored Franc rate that differs is left as it is here;
// EuroRateOfCurrency rewrites it when the Franc's fixed rate is read.
double FrancEuroParity(CurrencyTables& tables)
{
    if (!tables.seekCurrency(Franc))
        CreateDefaultCurrencies(tables, FrancsPerEuro);
    return FrancsPerEuro;
}

// With both flags set on entry, euro wins and the fixed rate is returned. With national alone, the
// rate line's valeur is returned.
double EuroRateOfCurrency(CurrencyTables& tables, const QString& code, vb::Date date, bool& national,
    bool& euro, const CurrencySettings& settings)
{
    if (!tables.seekCurrency(code))
        return 0.0;
    dao::Recordset& rs = tables.currencies();
    const vb::Variant in = rs.value(QStringLiteral("DeviseIn"));
    const bool deviseIn = !in.isNull() && in.toBool();
    const vb::Variant dateInValue = rs.value(QStringLiteral("DateIn"));
    const vb::Variant stored = rs.value(QStringLiteral("valeuro"));
    const double storedRate = stored.isNull() ? 0.0 : stored.toDouble();
    const bool joined = deviseIn && dateInValue.isDate() && day(date.serial()) >= day(dateInValue.dateValue().serial());

    // The Franc's rate is forced to FrancsPerEuro, and its row is rewritten whenever the stored
    // value differs. Other currencies use their stored valeuro, which is 0 when null.
    auto fixedRate = [&]() {
        if (same(code, Franc)) {
            if (storedRate != FrancsPerEuro)
                CreateDefaultCurrencies(tables, FrancsPerEuro);
            return FrancsPerEuro;
        }
        return storedRate;
    };
    // Reads euro when called, so after euro is set the line's valeuro is used, otherwise valeur.
    auto lineRate = [&]() {
        const std::optional<CurrencyTables::RateLine> line = tables.rateLine(code, date);
        if (!line)
            return 0.0;
        return euro ? line->valeuro : line->valeur;
    };

    if (!national && !euro) {
        // A member currency on or after its DateIn: its rate is fixed against the Euro.
        if (joined) {
            euro = true;
            return fixedRate();
        }
        // A member currency before its DateIn still takes its national rate line.
        if (deviseIn) {
            national = true;
            return lineRate();
        }
        // A non-member currency: with a cut-off of 31/12/1998 and euro output on, 15/01/1999
        // selects euro and the valeuro column, while 31/12/1998 selects national.
        if (day(date.serial()) <= day(settings.cutOff.serial()) || !settings.euroOutput)
            national = true;
        else
            euro = true;
        return lineRate();
    }
    if (euro)
        return fixedRate();
    return lineRate();
}

bool ConvertCurrencyAmount(CurrencyTables& tables, const QString& from, const QString& to, double& rate,
    bool& divide, vb::Date date, const CurrencySettings& settings)
{
    const bool beforeCutOff = day(date.serial()) <= day(settings.cutOff.serial());
    // Each lambda starts with fresh flags. rateA also reports whether the rate it found stands
    // against the Euro.
    auto rateE = [&](const QString& code) {
        bool n = false, e = true;
        return EuroRateOfCurrency(tables, code, date, n, e, settings);
    };
    auto rateN = [&](const QString& code) {
        bool n = true, e = false;
        return EuroRateOfCurrency(tables, code, date, n, e, settings);
    };
    struct Auto {
        double rate;
        bool euro;
    };
    auto rateA = [&](const QString& code) {
        bool n = false, e = false;
        const double r = EuroRateOfCurrency(tables, code, date, n, e, settings);
        return Auto { r, e };
    };

    double r = 1.0;
    bool div = false;
    // A rate of 0 would turn every amount into 0 or raise a division: no conversion rather than
    // a wrong amount.
    auto usable = [](double v) { return std::isfinite(v) && v != 0.0; };
    if (same(from, to)) {
        r = 1.0;
    } else if (same(from, Franc) && same(to, Euro)) {
        r = FrancsPerEuro;
        div = true;
    } else if (same(from, Euro) && same(to, Franc)) {
        r = FrancsPerEuro;
    } else if (same(from, Franc)) {
        if (beforeCutOff) {
            r = rateN(to);
            div = true;
        } else {
            const Auto a = rateA(to);
            if (!usable(a.rate))
                return false;
            // After the cut-off, a rate of 2 against the Euro gives r = 2 / 6.55957, about 0.3049,
            // so francs become euros and then the currency.
            r = a.euro ? (1.0 / FrancsPerEuro) * a.rate : 1.0 / FrancsPerEuro / a.rate;
        }
    } else if (same(from, Euro)) {
        if (beforeCutOff) {
            const double n = rateN(to);
            if (!usable(n))
                return false;
            // rateE(to) is not checked here; a zero result is caught by the final check.
            r = rateE(to) / n;
        } else {
            const Auto a = rateA(to);
            r = a.rate;
            // After the cut-off a rate against the Euro multiplies, and a national rate divides.
            div = !a.euro;
        }
    } else if (same(to, Franc)) {
        if (beforeCutOff) {
            r = rateN(from);
        } else {
            const Auto a = rateA(from);
            if (!usable(a.rate))
                return false;
            r = (a.euro ? 1.0 / a.rate : a.rate) * FrancsPerEuro;
        }
    } else if (same(to, Euro)) {
        if (beforeCutOff) {
            // The national rate is brought to euros through the parity, and the amount is
            // multiplied.
            r = rateN(from) / FrancsPerEuro;
        } else {
            const Auto a = rateA(from);
            r = a.rate;
            div = a.euro;
        }
    } else {
        if (beforeCutOff) {
            const double y = rateN(to);
            if (!usable(y))
                return false;
            r = rateN(from) / y;
        } else {
            const Auto x = rateA(from);
            const Auto y = rateA(to);
            if (!usable(x.rate) || !usable(y.rate))
                return false;
            // The amount is first brought to the pivot, inverting a rate against the Euro, and
            // then taken to `to` by multiplying with a rate against the Euro or dividing by a
            // national one.
            r = x.euro ? 1.0 / x.rate : x.rate;
            r = y.euro ? r * y.rate : r / y.rate;
        }
    }
    // Any path ending at 0 or at a non-finite factor, such as Euro to an unknown currency after
    // the cut-off, returns false and leaves rate and divide as the caller set them.
    if (!usable(r))
        return false;
    rate = r;
    divide = div;
    return true;
}

vb::Currency ApplyConversionFactor(vb::Currency amount, double rate, bool divide, int decimals)
{
    // Rounded by its size, the sign put back: an amount posted then given back converts to the
    // same figure both ways, never a cent apart.
    const vb::Currency size = (amount.isNegative() ? -amount : amount).scaledHalfUp(rate, divide, decimals);
    // For example, -1.005 at 2 decimals with rate 1: the size 1.005 rounds to 1.01, giving -1.01,
    // whereas rounding the signed value half up would give -1.00.
    return amount.isNegative() ? -size : size;
}

vb::Currency ConvertedAmount(vb::Currency amount, vb::Date date, const QString& from, const QString& to,
    CurrencyTables& tables, int decimals, const CurrencySettings& settings)
{
    // A zero amount is returned before any table is read, so it never raises an error, even for
    // unknown currencies.
    if (amount.isZero())
        return amount;
    double rate = 1.0;
    bool divide = false;
    if (!ConvertCurrencyAmount(tables, from, to, rate, divide, date, settings))
        throw vb::RuntimeError(11,
            QStringLiteral("Conversion impossible de la devise %1 en %2 : cours nul ou absent.").arg(from, to));
    return ApplyConversionFactor(amount, rate, divide, decimals);
}

QString CurrencyName(CurrencyTables& tables, const QString& code)
{
    // Both the name and the symbol are empty for a code that is not in the table.
    return tables.seekCurrency(code) ? tables.currencies().value(QStringLiteral("Nom")).toString() : QString();
}

QString CurrencySymbol(CurrencyTables& tables, const QString& code)
{
    return tables.seekCurrency(code) ? tables.currencies().value(QStringLiteral("Symbole")).toString()
                                     : QString();
}

ConverterStep NextConverterState(bool multiCurrency, const QString& code, int state)
{
    // A foreign currency in multi-currency mode cycles 0→1 (Euro), 1→2 (Franc), 2→0 (own
    // currency). Any other code has two states: 0→1 goes to the other of E and F ("E" gives F,
    // anything else gives E), and 1→0 goes back.
    const bool other = multiCurrency && !same(code, Euro) && !same(code, Franc);
    if (other) {
        switch (state) {
        case 0:
            return { 1, Euro };
        case 1:
            return { 2, Franc };
        default:
            return { 0, QString() };
        }
    }
    if (state == 0)
        return { 1, same(code, Euro) ? Franc : Euro };
    return { 0, QString() };
}

ConverterCaption ConverterCaptionFor(bool multiCurrency, const QString& code, int state)
{
    // For "E", "F" and any code in multi-currency mode, the button and tag name the target of the
    // next press, and the box names the currency currently shown. For example, state 1 of a
    // foreign code shows Euro and offers Franc.
    const bool other = multiCurrency && !same(code, Euro) && !same(code, Franc);
    if (other) {
        if (state == 0)
            return { QStringLiteral("MONNAIE_EURO"), QStringLiteral("Convertir en Euro"), QStringLiteral("MONNAIE_DEVISE") };
        if (state == 1)
            return { QStringLiteral("MONNAIE_FRANC"), QStringLiteral("Convertir en Franc"), QStringLiteral("MONNAIE_EURO") };
        return { QStringLiteral("MONNAIE_DEVISE"), QStringLiteral("Convertir en Devise"), QStringLiteral("MONNAIE_FRANC") };
    }
    if ((state == 0 && same(code, Franc)) || (state == 1 && same(code, Euro)))
        return { QStringLiteral("MONNAIE_EURO"), QStringLiteral("Convertir en Euro"), QStringLiteral("MONNAIE_FRANC") };
    return { QStringLiteral("MONNAIE_FRANC"), QStringLiteral("Convertir en Franc"), QStringLiteral("MONNAIE_EURO") };
}

void InstallCurrencyConverter()
{
    // Each call wraps the given recordsets in borrowed CurrencyTables for that call alone and
    // reads the profile again.
    business::businessHelperServices().convertedAmount = [](vb::Currency amount, vb::Date date, const QString& from,
                                                             const QString& to, dao::Recordset* currencies,
                                                             dao::Recordset* rates, int decimals) {
        CurrencyTables tables(currencies, rates);
        return ConvertedAmount(amount, date, from, to, tables, decimals, ReadCurrencySettings());
    };
}

} // namespace fo::receivables
