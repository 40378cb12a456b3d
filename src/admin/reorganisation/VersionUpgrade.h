// Upgrades of a company's data from an older version: data changes tied to version thresholds
// and the refresh of the standard report parameter sets from the data root's reference.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace fo::dao {
class Database;
class Workspace;
}

namespace fo::admin {

// Versions a.bb.cc counted as a * 10000 + bb * 100 + cc: a company at or below a threshold
// runs the steps of that threshold.
inline constexpr int FirstUpgradeThreshold = 20001;
inline constexpr int SecondUpgradeThreshold = 21000;

// The euro notes and coins (codes 25 to 48) missing from a company's "PieceBillet": the upgrade
// adds them to an older company, the installation to the reference every new company is copied from.
void InsertEuroDenominations(dao::Database& db);

struct StandardParamPair {
    QString type;
    QString tag;
};

struct VersionUpgradeEnvironment {
    dao::Workspace* workspace = nullptr; // holds the three databases: one transaction spans them
    dao::Database* company = nullptr; // the company's "Vestrel.mdb"
    dao::Database* companyParams = nullptr; // the company's "PrmEdt.mdb"
    dao::Database* referenceParams = nullptr; // the data root's "PrmEdt.mdb"
    // Later steps of other subsystems; they take no part in the transaction and must be
    // harmless when run again.
    std::function<void()> fillModeJournalPrefs;
    std::function<void()> loadComplementaryNames;
    std::function<void(const QString& text)> status;
    // Called before each step by name; a test makes one throw to see nothing kept.
    std::function<void(const QString& step)> beforeStep;
};

class VersionUpgrade {
public:
    explicit VersionUpgrade(VersionUpgradeEnvironment environment);

    // The steps due for a company-data version, by name, in order.
    static QStringList StepsDue(int oldVersion);
    static QList<StandardParamPair> FirstStepPairs();
    static QList<StandardParamPair> SecondStepPairs();

    // Runs the steps due in one transaction: true when all succeeded; otherwise nothing is kept
    // and error holds the French reason. Running it again changes nothing.
    bool UpgradeForVersion(int oldVersion, QString* error = nullptr);

    // Each raises the engine's error on failure.
    void UpgradeFieldDescriptions(const QString& table, const QString& field, int size);
    void UpgradeCashDenominations();
    void RefreshStandardParams(const QList<StandardParamPair>& pairs);
    // Refreshes the scripts of the company's standard sets that were not made modifiable;
    // the number of sets refreshed.
    int UpgradeStandardEditionParams();

    // True when done; error holds the reason otherwise (nothing partly done inside a transaction).
    bool DeleteStandardParams(const QString& type, const QString& tag, QString* error = nullptr);
    bool CopyStandardParams(const QString& type, const QString& tag, QString* error = nullptr);

    // The first origin tag of a script, upper case; "" when none.
    static QString FindScriptOriginTag(const QString& script);
    // The script at the head of a set's Data; false when its stored length does not fit.
    static bool ScriptOf(const QByteArray& data, QByteArray* script);
    // Data with its script replaced, the layout after it kept; empty when data is damaged.
    static QByteArray ReplaceScript(const QByteArray& data, const QByteArray& script);

    static QString statusText() { return QStringLiteral("Mise à niveau des paramétrages d'édition standards en cours ..."); }

private:
    void step(const QString& name);
    VersionUpgradeEnvironment m_env;
};

// Upgrades the company of the folder on its own workspace and, only when every step succeeded,
// writes the data root's company version into its "Ste.Dat" (a temporary file renamed).
// The caller runs it only for a company older than the data root.
struct CompanyUpgradeHooks {
    std::function<void()> fillModeJournalPrefs;
    std::function<void()> loadComplementaryNames;
    std::function<void(const QString& text)> status;
    std::function<void(const QString& step)> beforeStep;
};
bool UpgradeCompanyData(const QString& dataRoot, const QString& companyFolder, int oldVersion,
                        const CompanyUpgradeHooks& hooks = {}, QString* error = nullptr);
// Same for the standard parameter sets; the parameter version is stamped after success.
bool UpgradeCompanyParams(const QString& dataRoot, const QString& companyFolder, QString* error = nullptr);

// Line 2 (company data) or 3 (parameters) of the company's "Ste.Dat" takes the data root's
// "Vestrel.dat"; nothing (true) when either file or the company's "Vestrel.mdb" is missing;
// false when a file could not be read or written (the old "Ste.Dat" is then kept whole).
bool StampVersionLine(const QString& dataRoot, const QString& companyFolder, int line);

} // namespace fo::admin
