// The rights editor: the users of the company and the options each may not use.
#pragma once

#include "app/rights/RightsEditor.h"

#include <QWidget>
#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

namespace fo::dao {
class Database;
}

namespace fo::forms {
class StdBout;
class StdLabel;
class StdSais;
} // namespace fo::forms

namespace fo::app {

class frmDroitsEss : public QWidget {
    Q_OBJECT
public:
    explicit frmDroitsEss(QWidget* parent = nullptr);
    ~frmDroitsEss() override;

    // Checks right 1 against every other program of the company, reads the tree and the users;
    // false when the window may not open (its refusal already shown).
    bool Load(std::shared_ptr<dao::Database> company, RightsCatalogue catalogue);

    RightsEditor* editor() const { return m_editor.get(); }

    QTreeWidget* Arbre = nullptr;
    fo::forms::StdSais* txtSelectif = nullptr; // "&Oui;&Non;"
    fo::forms::StdSais* txtNom = nullptr; // "A8 Car=M RCH"
    fo::forms::StdSais* txtMotPasse = nullptr; // "A4 Car=M"
    fo::forms::StdBout* btnQuitter = nullptr; // Bouton(0) "&Quitter;Ech"
    fo::forms::StdBout* btnValider = nullptr; // Bouton(1) "&Valider;F2"
    fo::forms::StdBout* btnCopier = nullptr; // Bouton(2) "&Copier;F5"
    fo::forms::StdBout* btnSupprimer = nullptr; // Bouton(3) "&Supprimer;F10"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RightsEditor::Inputs inputs() const;
    void showInputs(const RightsEditor::Inputs& inputs);
    void resetInputs();
    void buildTree();
    void drawTree();
    // The tree answers only while a user is being defined; otherwise the focus goes back.
    bool treeActive();
    void leafActivated(QTreeWidgetItem* item);
    void branchClicked(QTreeWidgetItem* item);
    bool chooseUser(QString& chosen);
    void searchUser();
    void Valider();
    void Copier();
    void Supprimer();

    std::unique_ptr<RightsEditor> m_editor;
    bool m_taskHeld = false;
};

// "&Droits d'accès" of the main menu: the editor over the open company, modal, waited for.
void OpenRightsEditor(QWidget* opener = nullptr);

} // namespace fo::app
