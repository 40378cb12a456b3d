// The program's own services behind the transfer.
#include "TransferEnvironment.h"

#include "app/shared/LogAction.h"
#include "business/ClsJournal.h"
#include "business/RecordServices.h"
#include "core/state/ProgramState.h"
#include "core/data/Profiles.h"
#include "core/stations/StationState.h"
#include "link/CompanySettings.h"
#include "link/SourceApplications.h"
#include "link/ThirdParties.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "receivables/Currencies.h"
#include "receivables/ReceivablesRules.h"

#include <cmath>

namespace fo::transfer {

vb::Currency TransferEnvironment::Convert(vb::Currency amount, vb::Date date, const QString& from, const QString& to) const
{
    // Equal codes and a zero amount return the amount before any converter is called.
    if (from == to || amount == vb::Currency())
        return amount;
    // An injected converter takes every other pair, so the fixed-parity fallback below runs only
    // when the slot is unset.
    if (convert)
        return convert(amount, date, from, to);
    // Without the business rules: Franc and Euro at the fixed parity, rounded as the program's
    // converter rounds (once, by the size), any other pair unchanged.
    if (from == QLatin1String("F") && to == QLatin1String("E"))
        return receivables::ApplyConversionFactor(amount, receivables::FrancsPerEuro, true, decimals);
    if (from == QLatin1String("E") && to == QLatin1String("F"))
        return receivables::ApplyConversionFactor(amount, receivables::FrancsPerEuro, false, decimals);
    return amount;
}

namespace {

// Keeps the field map and the open recordsets of the last provApp and type pair, so successive
// lookups of the same kind reuse them.
struct ThirdPartyLookup {
    link::DescTiers map;
    std::unique_ptr<dao::Recordset> tiers, address;
    QString mapKey;

    ThirdPartyFound find(const QString& provApp, const QString& type, const QString& code, const QString& compte)
    {
        ThirdPartyFound result;
        const QString key = provApp + QLatin1Char('|') + type;
        // A new pair first drops the recordsets opened for the previous one, then rereads the map
        // for the new pair.
        if (key != mapKey) {
            tiers.reset();
            address.reset();
            link::ReadThirdPartyRecord(provApp, type, map);
            mapKey = key;
        }
        try {
            // A third party that is not found returns found false with empty account, name and
            // code.
            if (!link::FindThirdParty(provApp, type, code, compte, map, tiers, address))
                return result;
            link::CopyThirdPartyValues(tiers.get(), address.get(), map);
        } catch (const std::exception&) {
            return result; // missing third-party data never stops a run
        }
        result.found = true;
        result.account = map.Valeurs.ValCompte;
        result.name = map.Valeurs.ValNom;
        // The code is the one asked for, not one read back from the record.
        result.code = code;
        return result;
    }
};

} // namespace

double TransferEuroRate(const std::shared_ptr<dao::Database>& db, const QString& code, vb::Date date)
{
    // The rate is 1 without a database, and also when the lookup throws or gives a non-finite or
    // zero rate.
    if (!db)
        return 1;
    try {
        // The currencies' own rule: a currency of the Euro at its fixed rate from its entry, the
        // Franc rate of its line before the cut-off date.
        receivables::CurrencyTables tables(db);
        // The national and euro flags are filled by the call but not used here.
        bool national = false, euro = false;
        const double rate = receivables::EuroRateOfCurrency(
            tables, code, date, national, euro, receivables::ReadCurrencySettings());
        if (std::isfinite(rate) && rate != 0)
            return rate;
    } catch (const std::exception&) {
    }
    return 1;
}

TransferEnvironment ProgramTransferEnvironment()
{
    const business::RecordServices& services = business::recordServices();
    TransferEnvironment env;
    env.database = services.Database();
    env.transactions = services.Transactions();
    // getPref and showMessage fetch recordServices() at each call, while the database,
    // transactions, currency, decimals, folder and suffix are copied once when the environment is
    // built.
    env.getPref = [](const QString& key) { return business::recordServices().GetPref(key); };
    env.readCompanyIni = [](const QString& s, const QString& k) { return core::ReadCompanyIni(s, k); };
    env.writeCompanyIni = [](const QString& s, const QString& k, const QString& v) { core::WriteCompanyIni(s, k, v); };
    // Every copy of the environment shares this single lookup through the shared pointer, so its
    // cache lives as long as the last copy of findJournal's sibling slot findThirdParty.
    auto lookup = std::make_shared<ThirdPartyLookup>();
    env.findThirdParty = [lookup](const QString& provApp, const QString& type, const QString& code, const QString& compte) {
        return lookup->find(provApp, type, code, compte);
    };
    env.findJournal = [](const QString& code) {
        JournalFound found;
        // A failed Init or any exception gives found false. Otherwise the journal's account and
        // name are filled, and its counterpart flag is any nonzero value.
        try {
            business::ClsJournal journal;
            journal.SetMessage(false);
            if (journal.Init(code)) {
                found.found = true;
                found.account = journal.vCmpt();
                found.name = journal.vNom();
                found.counterpart = journal.vFlContrepartie() != 0;
            }
        } catch (const std::exception&) {
        }
        return found;
    };
    // The decimals are captured by value, so both the converter and env.decimals keep the count
    // read here.
    const int decimals = services.CompanyDecimals();
    env.convert = [decimals](vb::Currency amount, vb::Date date, const QString& from, const QString& to) {
        return receivables::receivablesServices().ConvertAmount(amount, date, from, to, decimals);
    };
    auto db = env.database;
    // The lambda holds its own shared pointer, keeping the database alive as long as any copy of
    // euroRate.
    env.euroRate = [db](const QString& code, vb::Date date) { return TransferEuroRate(db, code, date); };
    env.retentionAccount = [] { return link::companySettings().CompteRetenue; };
    env.accountingAppTitle = [] { return link::SourceAppTitle(QStringLiteral("C"), true); };
    env.showMessage = [](const QString& text, const QString& title, const QString& buttons) {
        return business::recordServices().ShowMessage(text, title, buttons);
    };
    env.logAction = [](const QString& option, const QString& action) { app::LogAction(option, action); };
    env.companyCurrency = services.CompanyCurrency();
    env.decimals = decimals;
    env.companyFolder = core::programState().companyFolder;
    // The station number is the suffix, so each station fills its own work table.
    env.workTableSuffix = core::stationState().stationNumber;
    return env;
}

} // namespace fo::transfer
