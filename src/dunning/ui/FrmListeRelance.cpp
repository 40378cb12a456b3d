// The list window of the anomalies.
#include "dunning/ui/FrmListeRelance.h"

#include "core/ui/WindowManager.h"
#include "platform/forms/StdBout.h"
#include "remittance/ui/AnomalyList.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

namespace fo::dunning {

// Builds a hidden title label above the list and a row of three buttons, placed in the order 1, 3,
// 0 with a stretch before them. Slot 2 of m_bouton stays null, so Bouton(2) returns nullptr.
FrmListeRelance::FrmListeRelance(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FrmListeRelance"));
    setWindowTitle(QStringLiteral("Sélection"));
    auto* layout = new QVBoxLayout(this);
    m_titreSel = new QLabel(this);
    m_titreSel->setObjectName(QStringLiteral("TitreSel"));
    m_titreSel->hide();
    layout->addWidget(m_titreSel);
    m_liste = new QListWidget(this);
    m_liste->setObjectName(QStringLiteral("Liste"));
    m_liste->setMinimumSize(420, 200);
    layout->addWidget(m_liste, 1);
    auto* row = new QHBoxLayout;
    m_bouton[1] = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    m_bouton[3] = core::makeBouton(this, QStringLiteral("&Sélection;F9"), 3);
    m_bouton[0] = core::makeBouton(this, QStringLiteral("&Quitter;Echap"), 0);
    row->addStretch();
    for (int i : { 1, 3, 0 })
        row->addWidget(m_bouton[size_t(i)]);
    layout->addLayout(row);
    // Only button 0 is connected here. It closes the window, which passes through closeEvent.
    connect(m_bouton[0], &QPushButton::clicked, this, &QWidget::close);
}

// Every mode is stored, but only AnomalyMode changes the window: buttons 1 and 3 hide, leaving
// button 0, and the title shows in 10-point Arial. No other mode undoes those changes.
void FrmListeRelance::setNiveauRecherche(int mode)
{
    m_mode = mode;
    if (mode != AnomalyMode)
        return;
    m_bouton[1]->hide();
    m_bouton[3]->hide();
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    m_titreSel->setFont(font);
    m_titreSel->setText(QStringLiteral("Liste des anomalies"));
    m_titreSel->show();
    core::CenterForm(this);
}

// The key goes first to core::FormKeyDown, and the default QWidget handling runs only when that
// returns false.
void FrmListeRelance::keyPressEvent(QKeyEvent* event)
{
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

// Reports the window to core::WindowClosed before accepting the close.
void FrmListeRelance::closeEvent(QCloseEvent* event)
{
    core::WindowClosed(this);
    event->accept();
}

// The QPointer becomes null once WA_DeleteOnClose deletes a closed window, so the check after
// OpenWindow never touches a deleted widget.
void ShowAnomalyList(QWidget* owner, const QString& caption, const QStringList& lines)
{
    QPointer<FrmListeRelance> window = new FrmListeRelance(owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(caption);
    window->setNiveauRecherche(FrmListeRelance::AnomalyMode);
    // The list is cleared and then filled with the lines in their given order.
    window->Liste()->clear();
    window->Liste()->addItems(lines);
    core::OpenWindow(owner, window, nullptr, core::openmode::Modal);
    if (window && window->isVisible())
        window->close();
}

void InstallAnomalyListWindow()
{
    // Registers ShowAnomalyList with the remittance code as the function that shows its anomalies.
    remittance::setAnomalyListWindow(&ShowAnomalyList);
}

} // namespace fo::dunning
