// Named criteria of a window that drives a criteria window (save, restore, default at opening),
// kept by the report runtime's criteria service, which sits above the lists and gives its maker
// at set-up.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QAbstractButton;
class QWidget;

namespace fo::lists {

class FrmFiltre;

class CriteriaSession {
public:
    virtual ~CriteriaSession() = default;
    // The report type's default criteria, when one is saved.
    virtual void LoadDefault() = 0;
    // "&Sauvegarder;F7" and "&Restaurer;F8"; Restore is true when criteria were read back.
    virtual void Save() = 0;
    virtual bool Restore() = 0;
    // Opens the criteria window and waits until it is hidden.
    virtual void Show() = 0;
};

struct CriteriaSessionSetup {
    QWidget* window = nullptr;
    FrmFiltre* filter = nullptr; // kept by the window
    QAbstractButton* filterButton = nullptr;
    QString reportType;
    QString table;
    bool sortHidden = false;
};

using CriteriaSessionMaker = std::function<std::unique_ptr<CriteriaSession>(const CriteriaSessionSetup&)>;
void setCriteriaSessionMaker(CriteriaSessionMaker maker);
// None until the report runtime is installed.
std::unique_ptr<CriteriaSession> MakeCriteriaSession(const CriteriaSessionSetup& setup);

} // namespace fo::lists
