// Decisions of the rights editor frmDroitsEss: the inputs, the tree of forbidden options, and
// the rules that keep one user in control of the rights.
#pragma once

#include "app/company/CompanyVersions.h"
#include "app/rights/RightsCatalogue.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <set>

namespace fo::dao {
class Database;
}

namespace fo::app {

class RightsEditor {
public:
    struct Inputs {
        QString selective; // "O" or "N"
        QString name;
        QString password;
    };
    enum class Outcome {
        Refused, // a message was shown, nothing written
        Written, // a user was written: the inputs are reset
        Closed, // rights removed or company password written: the window closes
    };

    // ask: ShowMessage (text, title, buttons), answering the 1-based button.
    RightsEditor(std::shared_ptr<dao::Database> company, RightsCatalogue catalogue, AskFunction ask);

    const RightsCatalogue& catalogue() const { return m_catalogue; }

    // The inputs after opening and after each validation; every leaf allowed again. A company
    // password is stored as a hash, so it is never shown: an empty password keeps it.
    Inputs Reset();
    // The tree answers only to a user being defined.
    static bool TreeActive(const Inputs& inputs);

    const std::set<int>& forbidden() const { return m_forbidden; }
    bool isForbidden(int code) const { return m_forbidden.count(code) > 0; }
    void ToggleLeaf(int code);
    // Ctrl on a branch: every leaf below forbidden; Shift: allowed.
    void MarkBranch(const QString& id, bool forbidden);

    // Every user name, the company password record left out.
    QStringList UserNames() const;
    // F4: the user's name and tree (its password is never shown: it is stored as a hash).
    bool LoadUser(const QString& name, Inputs& inputs);
    // "&Copier;F5": only the user's rights onto the tree.
    void CopyUser(const QString& name);

    // "&Valider;F2".
    Outcome Validate(const Inputs& inputs);
    // "&Supprimer;F10"; true when the user was deleted.
    bool DeleteUser(const QString& name);

    // "/" then each forbidden code followed by "/".
    QString RightsText() const;
    // The stored rights text of a user ("" when unknown).
    QString RightsTextOf(const QString& user) const;

    static QString controlText(); // the text after "i#" or "!#"

private:
    // Users other than `except` whose rights grant right 1.
    bool anotherUserHoldsRights(const QString& except) const;
    bool writeRights(const QString& name, const QString& rights);

    std::shared_ptr<dao::Database> m_company;
    RightsCatalogue m_catalogue;
    AskFunction m_ask;
    std::set<int> m_forbidden;
};

} // namespace fo::app
