// What the accounting transfer needs from the rest of the program, each slot replaceable by tests.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"

#include <QString>
#include <functional>
#include <memory>

namespace fo::dao {
class Database;
}
namespace fo::core {
class StationTransactions;
}

namespace fo::transfer {

struct ThirdPartyFound {
    bool found = false;
    QString account, name, code;
};

struct JournalFound {
    bool found = false;
    QString account, name;
    bool counterpart = false;
};

struct TransferEnvironment {
    std::shared_ptr<dao::Database> database;
    core::StationTransactions* transactions = nullptr;
    std::function<QString(const QString& key)> getPref;
    std::function<QString(const QString& section, const QString& key)> readCompanyIni;
    std::function<void(const QString& section, const QString& key, const QString& value)> writeCompanyIni;
    // The customer or supplier of the linked application (letter, type, code, account).
    std::function<ThirdPartyFound(const QString& provApp, const QString& typeTiers, const QString& code,
        const QString& compte)>
        findThirdParty;
    std::function<JournalFound(const QString& code)> findJournal;
    std::function<vb::Currency(vb::Currency amount, vb::Date date, const QString& from, const QString& to)> convert;
    // The Euro rate of a currency at a date.
    std::function<double(const QString& code, vb::Date date)> euroRate;
    // The retention account of the linked accounting application's company record.
    std::function<QString()> retentionAccount;
    // The display title of the accounting application (key of section "AppClient").
    std::function<QString()> accountingAppTitle;
    std::function<int(const QString& text, const QString& title, const QString& buttons)> showMessage;
    // LogAction of the shared utilities.
    std::function<void(const QString& option, const QString& action)> logAction;
    // Puts a written file, or a folder's entries, on the disk itself; false when it failed. Unset:
    // the system's own flush.
    std::function<bool(const QString& path)> syncToDisk;
    // Told of each stage the writing of the files reaches ("files written", "journal written",
    // "files renamed", "marks committed"): the tests stop a station there.
    std::function<void(const QString& stage)> writingStage;
    QString companyCurrency = QStringLiteral("E");
    int decimals = 2;
    QString companyFolder; // "/"-ended
    QString workTableSuffix;

    QString GetPref(const QString& key) const { return getPref ? getPref(key) : QString(); }
    vb::Currency Convert(vb::Currency amount, vb::Date date, const QString& from, const QString& to) const;
    int ShowMessage(const QString& text, const QString& title, const QString& buttons = {}) const
    {
        return showMessage ? showMessage(text, title, buttons) : 0;
    }
};

// The rate a line of the currency carries: the currency's Euro rate at the date (1 without one).
double TransferEuroRate(const std::shared_ptr<dao::Database>& db, const QString& code, vb::Date date);

// The environment of the running program: the company database, the station's transactions,
// preferences, the linked application and the currencies.
TransferEnvironment ProgramTransferEnvironment();

} // namespace fo::transfer
