// The company choice window "Liste des Sociétés".
#pragma once

#include <QWidget>

class QListWidget;

namespace fo::forms {
class StdBout;
}

namespace fo::app {

class CompanySession;

class frmChoixSoc : public QWidget {
    Q_OBJECT
public:
    explicit frmChoixSoc(CompanySession& session, QWidget* parent = nullptr);

    // Fills the list (the open company left out), captions the leave button and restores the
    // window's position.
    void Load();
    // Opens the company of the code; true when it is open.
    bool valideSoc(const QString& code);
    // A company was opened through this window.
    bool opened() const { return m_opened; }
    // The next filling of the list selects the company of this code (one just closed by a
    // restore) instead of the first one.
    static void SelectNext(const QString& code);

    QListWidget* LstSoc = nullptr;
    fo::forms::StdBout* btnQuitter = nullptr; // Bouton(0)
    fo::forms::StdBout* btnValider = nullptr; // Bouton(1)

    static QString noCompanyText() { return QStringLiteral("!#Vous devez créer au moins une société !"); }
    static QString noSelectionText() { return QStringLiteral("!#Vous devez d'abord sélectionner une société."); }
    static QString restoredClosedText(const QString& code)
    {
        return QStringLiteral("i#La société ") + code + QStringLiteral(" a été restaurée puis fermée.")
            + QStringLiteral("@Choisissez-la dans la liste des sociétés pour la rouvrir.");
    }
    static QString deletedText() { return QStringLiteral("!#Cette société a été supprimée@par un autre poste !"); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressQuitter();
    void pressValider();
    bool activeOrAlone() const;

    CompanySession& m_session;
    bool m_opened = false;
};

} // namespace fo::app
