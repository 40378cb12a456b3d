// The computer identifier window: names a computer that has no identifier yet.
#pragma once

#include "app/users/ComputerIdentifierList.h"
#include "core/stations/WorkstationIdentity.h"

#include <QWidget>

class QFrame;
class QListWidget;

namespace fo::forms {
class StdBout;
class StdSais;
} // namespace fo::forms

namespace fo::app {

class frmUtilisateurs : public QWidget, public core::IdentifierPrompt {
    Q_OBJECT
public:
    frmUtilisateurs(core::WorkstationIdentity& identity, core::StationState& state, QWidget* parent = nullptr);

    // Modal; true when left without validating.
    bool InitUtil() override;

    QListWidget* lstIdent = nullptr;
    QFrame* fraCreation = nullptr; // "Identifiant Ordinateur"
    fo::forms::StdSais* txtIdent = nullptr; // "A20 Car=m"
    fo::forms::StdBout* btnCreer = nullptr; // "&Créer;F9"
    fo::forms::StdBout* btnSuppr = nullptr; // "&Suppr.;F10"
    fo::forms::StdBout* btnValider = nullptr; // "&Valider;F2"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fill();
    void showCreation();
    void identifierLeft();
    void Supprimer();
    void Valider();
    bool show(const IdentifierMessage& message);

    ComputerIdentifierList m_list;
    bool m_validated = false;
    bool m_firstActivation = true;
};

} // namespace fo::app
