// The restore window of criteria sets.
#include "report/ui/frmParaMasque.h"

#include "core/ui/ControlHelpers.h"
#include "core/ui/MessageEnvironment.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "report/criteria/EditionCriteriaStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

namespace fo::report {

frmParaMasque::frmParaMasque(EditionCriteriaStore& store, QWidget* parent)
    : QWidget(parent, Qt::Dialog)
    , m_store(store)
{
    setObjectName(QStringLiteral("frmParaMasque"));
    setWindowTitle(QStringLiteral("Restaurations des critères"));
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panListeParam"));
    auto* panelLayout = new QVBoxLayout(panel);
    lstParam = new QListWidget(panel);
    lstParam->setObjectName(QStringLiteral("lstParam"));
    lstParam->installEventFilter(this);
    panelLayout->addWidget(lstParam);
    chkDefaut = new fo::forms::StdCoche(QStringLiteral("&Paramétrage par défaut"), panel);
    chkDefaut->setObjectName(QStringLiteral("chkDefaut"));
    panelLayout->addWidget(chkDefaut);
    layout->addWidget(panel);
    auto* row = new QHBoxLayout;
    btnValider = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    btnQuitter = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    row->addStretch();
    row->addWidget(btnValider);
    row->addWidget(btnQuitter);
    layout->addLayout(row);
    connect(btnValider, &QPushButton::clicked, this, &frmParaMasque::valider);
    connect(btnQuitter, &QPushButton::clicked, this, [this] {
        m_answer.clear();
        hide();
    });
    // Keeps the check box in step with the row: it is ticked only when the row text starts with
    // '>', the mark that fill gives the default set. m_filling tells the clicked handler below
    // that this change comes from code and not from the user.
    connect(lstParam, &QListWidget::currentRowChanged, this, [this](int row) {
        m_filling = true;
        chkDefaut->setValue(row >= 0 && lstParam->item(row)->text().startsWith(QLatin1Char('>')) ? 1 : 0);
        m_filling = false;
    });
    connect(lstParam, &QListWidget::itemDoubleClicked, this, &frmParaMasque::valider);
    // Any user click, ticking or unticking, makes the selected set the default of the type. The
    // list is then refilled with that set still selected, so the '>' mark moves to its row.
    connect(chkDefaut, &QCheckBox::clicked, this, [this] {
        if (m_filling)
            return;
        const QString name = selectedName();
        if (name.isEmpty())
            return;
        m_store.makeDefault(m_type, name);
        fill(name);
    });
}

// Resets the answer and fills the list with the default set selected, then waits while the window
// is visible. valider, Quitter and closeEvent end the wait by hiding it. The callback given to
// ModalWait presses Quitter, which clears the answer.
QString frmParaMasque::Execute(const QString& reportType)
{
    m_type = reportType;
    m_answer.clear();
    fill();
    setWindowModality(Qt::ApplicationModal);
    show();
    lstParam->setFocus();
    fo::forms::ModalWait::whileVisible(this, [this] { core::SimulateMouseClick(btnQuitter); hide(); });
    return m_answer;
}

// With an empty select, the row of the set flagged Defaut is chosen; otherwise the row whose name
// equals select. Rows are "> " plus the name for the default set and " " plus the name otherwise.
// Example: A (default) and B with an empty select give "> A" and " B", and row 0 is chosen.
void frmParaMasque::fill(const QString& select)
{
    m_filling = true;
    lstParam->clear();
    int chosen = -1;
    for (const SavedCriteria& set : m_store.setsOfType(m_type)) {
        lstParam->addItem((set.Defaut ? QStringLiteral("> ") : QStringLiteral(" ")) + set.Nom);
        if (select.isEmpty() ? set.Defaut : set.Nom == select)
            chosen = lstParam->count() - 1;
    }
    m_filling = false;
    // A name that is no longer listed falls back to the first row. With an empty select and no
    // default set, no row is chosen (-1).
    if (chosen < 0 && !select.isEmpty() && lstParam->count() > 0)
        chosen = 0;
    lstParam->setCurrentRow(chosen);
    // Set here because setCurrentRow does not signal a row change when the row stays the same, so
    // the handler above may not run.
    chkDefaut->setValue(chosen >= 0 && lstParam->item(chosen)->text().startsWith(QLatin1Char('>')) ? 1 : 0);
}

QString frmParaMasque::selectedName() const
{
    const QListWidgetItem* item = lstParam->currentItem();
    if (!item)
        return {};
    QString text = item->text();
    // Strips the two-character default mark or the single leading space. Example: "> Mensuel"
    // gives "Mensuel" and " Annuel" gives "Annuel".
    return text.startsWith(QStringLiteral("> ")) ? text.mid(2) : text.mid(1);
}

void frmParaMasque::valider()
{
    const QString name = selectedName();
    if (name.isEmpty()) {
        core::ShowMessage(QStringLiteral("i#Vous devez sélectionner dans la liste, la sauvegarde des critères "
                                         "d'édition à restaurer."),
                          QStringLiteral("Validation"));
        return;
    }
    m_answer = name;
    hide();
}

// Without a selection it only beeps, and only when the environment supplies a beep. Removal
// happens only when the first button (Oui) is chosen.
void frmParaMasque::deleteSelected()
{
    const QString name = selectedName();
    if (name.isEmpty()) {
        if (core::messageEnvironment().beep)
            core::messageEnvironment().beep();
        return;
    }
    if (core::ShowMessage(QStringLiteral("?#Voulez-vous supprimer '") + name + QStringLiteral("' ?"),
                          QStringLiteral("Suppression"), QStringLiteral("&Oui;-+&Non"))
        != 1)
        return;
    m_store.remove(m_type, name);
    fill();
    // The refill selects the default set; this line then moves the selection to the first row
    // whenever the list has any row.
    if (lstParam->count() > 0)
        lstParam->setCurrentRow(0);
}

bool frmParaMasque::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the list from also acting on Delete and Enter.
    if (watched == lstParam && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            deleteSelected();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            valider();
            return true;
        }
    }
    if (watched == lstParam && event->type() == QEvent::FocusIn)
        lstParam->setToolTip(QStringLiteral("La touche 'Entrée' valide le paramétrage, la touche 'Suppr' le supprime"));
    return QWidget::eventFilter(watched, event);
}

// F2 and Escape press the buttons, so the same handlers run as with the mouse; other keys go to
// QWidget.
void frmParaMasque::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F1:
        core::ShowHelp(this);
        break;
    case Qt::Key_F2:
        core::SimulateMouseClick(btnValider);
        break;
    case Qt::Key_Escape:
        core::SimulateMouseClick(btnQuitter);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void frmParaMasque::closeEvent(QCloseEvent* event)
{
    // A close from the window frame is refused: the window only hides with an empty answer. It
    // stays alive for the next Execute, and the wait in Execute sees it hidden.
    event->ignore();
    m_answer.clear();
    hide();
}

} // namespace fo::report
