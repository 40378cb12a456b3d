// Currencies: the tables "DeviseE" (one row per currency) and "Devisel" (rate lines), the rate of
// a currency at a date, the factor between two currencies around the Franc to Euro changeover,
// the conversion of one amount, and the steps of an entry window's converter key.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"

#include <QString>
#include <memory>
#include <optional>

namespace fo::dao {
class Database;
class Recordset;
}

namespace fo::receivables {

// Where rates after the cut-off date stand, from section "Devise" of the application profile.
struct CurrencySettings {
    vb::Date cutOff;        // "DateButoir", 31/12/1998 when missing or not a date
    bool euroOutput = true; // "OutEnEuro" other than "N" and "NON"
};

// Reads the application profile.
CurrencySettings ReadCurrencySettings();
// The same from the texts of the two keys (tests, callers that already hold them).
CurrencySettings CurrencySettingsFrom(const QString& dateButoir, const QString& outEnEuro);
vb::Date CurrencyCutOffDate();
bool EuroOutputEnabled();

// The two currency tables of a company database, opened on first use and kept open.
class CurrencyTables {
public:
    explicit CurrencyTables(std::shared_ptr<dao::Database> database);
    // Over tables the caller opened and keeps (those of a linked application); either may be
    // missing, and then no currency of it has a rate.
    CurrencyTables(dao::Recordset* currencies, dao::Recordset* rates);
    ~CurrencyTables();
    CurrencyTables(const CurrencyTables&) = delete;
    CurrencyTables& operator=(const CurrencyTables&) = delete;

    dao::Database& database() { return *m_database; }
    // "DeviseE" positioned on the code; false when it is not there.
    bool seekCurrency(const QString& code);
    dao::Recordset& currencies();
    // The rate line of the code in force at the date (the last one on or before it).
    struct RateLine {
        double valeuro = 0;
        double valeur = 0;
    };
    std::optional<RateLine> rateLine(const QString& code, vb::Date date);

private:
    std::shared_ptr<dao::Database> m_database;
    std::unique_ptr<dao::Recordset> m_currencies;
    std::unique_ptr<dao::Recordset> m_rates;
    dao::Recordset* m_currencyView = nullptr;
    dao::Recordset* m_rateView = nullptr;
};

// Creates "E" and "F" when missing and sets the parity as the Franc's fixed rate.
void CreateDefaultCurrencies(CurrencyTables& tables, double parity);
// 6.55957 whatever is stored; the default currencies are created when "F" is missing.
double FrancEuroParity(CurrencyTables& tables);

// The rate of a currency at a date. Neither flag set on entry: chosen from the currency's entry
// into the Euro and the cut-off date, and the flag of what the rate stands against is set on
// return. A currency that is not in the table, or has no rate line on or before the date, has
// the rate 0: no rate, never 1 for 1.
double EuroRateOfCurrency(CurrencyTables& tables, const QString& code, vb::Date date, bool& national,
    bool& euro, const CurrencySettings& settings);

// The factor converting an amount of `from` into `to`: amount / rate when divide, else
// amount * rate. False (factor unchanged, the error reported) when a rate is unusable.
bool ConvertCurrencyAmount(CurrencyTables& tables, const QString& from, const QString& to, double& rate,
    bool& divide, vb::Date date, const CurrencySettings& settings);

// The amount in `to`, rounded half up to the decimals. A conversion that cannot be made (a
// currency without a rate) raises an error, so that no amount is ever written unconverted.
vb::Currency ConvertedAmount(vb::Currency amount, vb::Date date, const QString& from, const QString& to,
    CurrencyTables& tables, int decimals, const CurrencySettings& settings);
vb::Currency ApplyConversionFactor(vb::Currency amount, double rate, bool divide, int decimals);

QString CurrencyName(CurrencyTables& tables, const QString& code);
QString CurrencySymbol(CurrencyTables& tables, const QString& code);

// The converter key of an entry window: each press advances the state and gives the factor the
// amounts are shown with (rate 0: in their own currency).
struct ConverterStep {
    int state = 0;
    QString target; // "E", "F" or empty for the amounts' own currency
};
ConverterStep NextConverterState(bool multiCurrency, const QString& code, int state);

struct ConverterCaption {
    QString buttonPicture;
    QString tag;
    QString boxPicture;
};
ConverterCaption ConverterCaptionFor(bool multiCurrency, const QString& code, int state);

// Makes the rates of the currency tables the program's one converter: the business helpers'
// conversion and the receivables' both go through ConvertedAmount.
void InstallCurrencyConverter();

} // namespace fo::receivables
