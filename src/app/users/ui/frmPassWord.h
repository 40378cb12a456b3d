// The login window of a company: user name and password, three attempts.
#pragma once

#include "app/users/LoginCheck.h"

#include <QWidget>
#include <memory>

namespace fo::dao {
class Database;
}

namespace fo::forms {
class StdBout;
class StdLabel;
class StdSais;
} // namespace fo::forms

namespace fo::app {

class frmPassWord : public QWidget {
    Q_OBJECT
public:
    explicit frmPassWord(QWidget* parent = nullptr);

    // Runs the login for the open company (none: granted at once), loads the user's rights and
    // remembers the workstation's last user; true when access is granted.
    bool GetPassWord(std::shared_ptr<dao::Database> companyDatabase);
    // The same, the window made only when someone must be asked (at every opening of a company
    // most logins ask nobody).
    static bool Login(std::shared_ptr<dao::Database> companyDatabase);

    static QString accessRefusedText() { return QStringLiteral("!#L'accès n'est pas autorisé."); }
    static QString unknownUserText();

    fo::forms::StdLabel* lblNom = nullptr;
    fo::forms::StdSais* txtNom = nullptr; // "A8 Car=M RCH"
    fo::forms::StdLabel* lblMotPasse = nullptr;
    fo::forms::StdSais* txtMotPasse = nullptr; // "A4 Car=*"
    fo::forms::StdBout* btnValider = nullptr; // Bouton(1) "&Valider;F2"
    fo::forms::StdBout* btnQuitter = nullptr; // Bouton(0) "&Quitter;Ech"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Valider();
    void nameLeft();
    void searchUsers();
    void prepare();
    // The login with this window, or one made when needed (window null).
    static bool login(std::shared_ptr<dao::Database> companyDatabase, frmPassWord* window);

    LoginCheck* m_check = nullptr;
    UserStore* m_store = nullptr;
    bool m_firstActivation = true;
    bool m_refusedAtLastAttempt = false;
};

} // namespace fo::app
