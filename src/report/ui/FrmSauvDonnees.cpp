// The save window of a criteria set.
#include "report/ui/FrmSauvDonnees.h"

#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace fo::report {

// A dialog-style widget whose result is kept in m_answer and m_name. Valider, Enter in the field
// and Quitter all just hide it, which ends the wait in Execute.
FrmSauvDonnees::FrmSauvDonnees(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmSauvDonnees"));
    setWindowTitle(QStringLiteral("Sauvegarde des Critères"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Description:"), this));
    Saisie = new fo::forms::StdSais(this);
    Saisie->setObjectName(QStringLiteral("Saisie"));
    Saisie->setParam(QStringLiteral("A60 Car=m"));
    layout->addWidget(Saisie);
    auto* row = new QHBoxLayout;
    btnValider = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    btnQuitter = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    row->addStretch();
    row->addWidget(btnValider);
    row->addWidget(btnQuitter);
    layout->addLayout(row);
    connect(btnValider, &QPushButton::clicked, this, &FrmSauvDonnees::valider);
    connect(btnQuitter, &QPushButton::clicked, this, [this] {
        // Quitter answers 0, meaning nothing to do.
        m_answer = 0;
        hide();
    });
    connect(Saisie, &QLineEdit::returnPressed, this, &FrmSauvDonnees::valider);
}

int FrmSauvDonnees::Execute(const QString& reportType, const QString& currentName)
{
    Q_UNUSED(reportType);
    // The answer and name are reset, so an earlier run's result cannot carry into this one.
    m_current = currentName.trimmed();
    m_answer = 0;
    m_name.clear();
    Saisie->setText(m_current);
    setWindowModality(Qt::ApplicationModal);
    show();
    Saisie->setFocus();
    // Esc typed in the window is ignored: only the button leaves.
    fo::forms::ModalWait::whileVisible(this, [this] { core::SimulateMouseClick(btnQuitter); hide(); });
    return m_answer;
}

void FrmSauvDonnees::valider()
{
    // An empty description only puts focus back in the field, and the window stays open.
    const QString typed = Saisie->text().trimmed();
    if (typed.isEmpty()) {
        Saisie->setFocus();
        return;
    }
    int answer = 1;
    // The question is asked only when a set is current and the typed name differs from it. A first
    // save, or the same name again, answers 1 directly.
    if (!m_current.isEmpty() && typed != m_current) {
        const int choice = core::ShowMessage(QStringLiteral("?#Voulez-vous renommer le paramétrage courant,"
                                                            "@ou bien créer une nouvelle sauvegarde intitulée@'")
                                                 + typed + QStringLiteral("' ?"),
                                             windowTitle(), QStringLiteral("+-&Annuler;&Créer;&Renommer"));
        // Message buttons map as follows: 2 (Créer) gives 1 (save new), 3 (Renommer) gives 2
        // (rename), and anything else gives 0, which returns and keeps the window open.
        answer = choice == 2 ? 1 : choice == 3 ? 2 : 0;
        if (answer == 0)
            return;
    }
    m_name = typed;
    m_answer = answer;
    hide();
}

void FrmSauvDonnees::keyPressEvent(QKeyEvent* event)
{
    // Keys pressed with Shift, Ctrl or Alt get the default handling untouched.
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_F1:
        core::ShowHelp(this);
        break;
    case Qt::Key_F2:
        core::SimulateMouseClick(btnValider);
        break;
    // Escape is swallowed here and cannot close the window.
    case Qt::Key_Escape:
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void FrmSauvDonnees::closeEvent(QCloseEvent* event)
{
    // A title-bar close becomes a hide with answer 0, so the window is not destroyed and Execute's
    // wait ends.
    event->ignore();
    m_answer = 0;
    hide();
}

} // namespace fo::report
