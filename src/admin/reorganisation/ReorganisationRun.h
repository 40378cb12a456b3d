// The reorganisation of the open company: repair and compaction of its databases (and, with the
// extended check, of the shared postal-code and fax databases), the "AccessVersion" stamp, the
// structure check against the reference databases and the version steps.
#pragma once

#include <QString>
#include <functional>

namespace fo::admin {

struct ReorganisationEnvironment {
    QString dataRoot;      // "/"-ended
    QString companyFolder; // "/"-ended
    QString companyCode;

    // The company-opening status: 2 (opened after an error the user passed) lets the first
    // steps ignore errors; a successful run turns it into 3.
    std::function<int()> openingStatus;
    std::function<void(int)> setOpeningStatus;

    // ShowMessage; empty: nothing shown, the default answer.
    std::function<int(const QString& text, const QString& title, const QString& buttons)> ask;
    // The window's step text (red on failure), its progress bar, the status bar, events.
    std::function<void(const QString& text, bool failure)> avancement;
    std::function<void(int maximum, int value)> progress;
    std::function<void(const QString& text)> status;
    std::function<void()> processEvents;

    // The open company's databases (and the postal-code one) closed, then every one reopened.
    std::function<void()> closeDatabases;
    std::function<void()> reopenDatabases;
    // The fax service: stop its mailing (false when it cannot now), recreate its database.
    std::function<bool()> stopMailing;
    std::function<void()> initFaxDatabase;
    // The link with the linked application checked after the run.
    std::function<void()> verifyApplicationLink;
    // Data upgrades due since a version, true when all went through (error: the reason); they
    // stamp the new version themselves. Empty: the version is stamped with no upgrade.
    std::function<bool(int oldParamVersion, QString* error)> upgradeStandardEditionParams;
    std::function<bool(int oldCompanyVersion, QString* error)> upgradeForVersion;
};

class ReorganisationRun {
public:
    explicit ReorganisationRun(ReorganisationEnvironment environment);

    // True when every database went through; the window's texts are set either way.
    bool run(bool extended);

    bool failed() const { return m_failed; }
    bool diskFull() const { return m_diskFull; }

    static QString accessVersion() { return QStringLiteral("07.53"); }
    static QString contextFailureText();
    static QString damagedText(int error);
    static QString upgradeFailedText(const QString& reason);
    // Stamps "AccessVersion" on the database file (created or corrected).
    static void stampAccessVersion(const QString& path);
    // Line 2 of the company's "Ste.Dat" takes the data root's company version.
    static void StampCompanyDataVersion(const QString& code);

private:
    enum class Outcome { Done, Failed, Context };
    Outcome reorganiseFile(const QString& path, bool extendedCheck, int kind);
    void structureCheck(const QString& path, int kind);
    void buildSpeedIndexes(const QString& path);
    void setText(const QString& text, bool failure = false) const;
    int ask(const QString& text, const QString& title, const QString& buttons = {}) const;

    ReorganisationEnvironment m_env;
    bool m_failed = false;
    bool m_diskFull = false;
};

} // namespace fo::admin
