// The printers window.
#include "report/ui/frmImprimante.h"

#include "app/rights/Rights.h"
#include "core/state/ProgramState.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"
#include "platform/win/PrivateProfile.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"
#include "report/outputs/TextMode.h"
#include "report/ui/ReportOutputWindows.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QVBoxLayout>

namespace fo::report {

// The widget is a Qt::Dialog window. It deletes itself on close only when it has no parent;
// Execute turns that deletion off.
frmImprimante::frmImprimante(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmImprimante"));
    setWindowTitle(QStringLiteral("Imprimantes"));
    setAttribute(Qt::WA_DeleteOnClose, parent == nullptr);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("Imprimantes"), this), 3);
    header->addWidget(new QLabel(QStringLiteral("Rapide"), this), 1);
    header->addWidget(new QLabel(QStringLiteral("Connexion"), this), 2);
    layout->addLayout(header);
    lstImprimantes = new QListWidget(this);
    lstImprimantes->setObjectName(QStringLiteral("lstImprimantes"));
    layout->addWidget(lstImprimantes);
    auto* row = new QHBoxLayout;
    btnOptions = core::makeBouton(this, QStringLiteral("&Options;F3"), 2);
    btnRapide = core::makeBouton(this, QStringLiteral("&Rapide;F4"), 3);
    btnValider = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    btnQuitter = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    row->addWidget(btnOptions);
    row->addWidget(btnRapide);
    row->addStretch();
    row->addWidget(btnValider);
    row->addWidget(btnQuitter);
    layout->addLayout(row);
    connect(btnValider, &QPushButton::clicked, this, &frmImprimante::valider);
    // In modal use, Quit hides the window so that Execute's wait ends and the object survives.
    // Otherwise Quit closes the window.
    connect(btnQuitter, &QPushButton::clicked, this, [this] {
        if (m_modal)
            hide();
        else
            close();
    });
    connect(btnOptions, &QPushButton::clicked, this, &frmImprimante::options);
    connect(btnRapide, &QPushButton::clicked, this, &frmImprimante::rapide);
    connect(lstImprimantes, &QListWidget::itemDoubleClicked, this, &frmImprimante::valider);
    // The list is filled before gateEditing runs, so the window opens with the current printer
    // selected and the editing buttons already set to follow the right.
    fill();
    gateEditing();
}

// Options and Rapide are enabled only while Right is granted. Execute calls this again so the
// buttons follow the right at each opening.
void frmImprimante::gateEditing()
{
    const bool granted = app::RightGranted(Right);
    btnOptions->setEnabled(granted);
    btnRapide->setEnabled(granted);
}

// Columns are separated by tabs, in the order of the header labels. For example, printer "P1" on
// port "LPT1" gives "P1\tOui\tLPT1" when its section in the sequence file has a non-empty LPI, and
// "P1\t\tLPT1" otherwise. With no sequence file path the fast column is always empty.
QString frmImprimante::lineOf(const PrinterTriple& printer)
{
    // The file the text mode window writes and the fast text run reads.
    const QString seq = TextSequenceFilePath();
    const bool fast = !seq.isEmpty() && !win::PrivateProfile(seq).read(printer.name, QStringLiteral("LPI")).isEmpty();
    return printer.name + QLatin1Char('\t') + (fast ? QStringLiteral("Oui") : QString()) + QLatin1Char('\t')
        + printer.port;
}

// m_entries is kept parallel to the list rows, and valider, options and rapide index it by the
// current row. The engine's printer is preselected, or the list's default printer when the engine
// has none. A match needs both name and port, and when nothing matches no row is current.
void frmImprimante::fill()
{
    lstImprimantes->clear();
    m_entries.clear();
    PrinterList* list = reportServices().printers;
    if (!list)
        return;
    PrinterTriple current = reportEngine().printer();
    if (current.name.isEmpty())
        current = list->defaultPrinter();
    for (const PrinterTriple& p : list->printers()) {
        m_entries.push_back(p);
        lstImprimantes->addItem(lineOf(p));
        if (p.name == current.name && p.port == current.port)
            lstImprimantes->setCurrentRow(lstImprimantes->count() - 1);
    }
}

// m_chosen is reset and self-deletion is turned off, so the object outlives the hide that ends the
// wait. The caller reads m_chosen afterwards.
bool frmImprimante::Execute()
{
    m_modal = true;
    m_chosen = false;
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowModality(Qt::ApplicationModal);
    gateEditing();
    show();
    lstImprimantes->setFocus();
    // The wait's callback clicks Quit, which is the modal hide, and then hides the window again as
    // well.
    fo::forms::ModalWait::whileVisible(this, [this] { core::SimulateMouseClick(btnQuitter); hide(); });
    return m_chosen;
}

// The selected printer becomes the report engine's printer straight away; m_chosen is what makes
// Execute return true.
void frmImprimante::valider()
{
    const int row = lstImprimantes->currentRow();
    if (row < 0 || size_t(row) >= m_entries.size()) {
        core::ShowMessage(QStringLiteral("i#Sélectionnez d'abord une imprimante..."), QStringLiteral("Erreur"));
        return;
    }
    reportEngine().setPrinter(m_entries[size_t(row)]);
    m_chosen = true;
    if (m_modal)
        hide();
    else
        close();
}

// The right is checked again here as well as through the disabled button. A printer that
// QPrinterInfo cannot find by its name gets a message instead of the settings dialog.
void frmImprimante::options()
{
    if (!app::CheckRightGranted(Right))
        return;
    const int row = lstImprimantes->currentRow();
    if (row < 0 || size_t(row) >= m_entries.size())
        return;
    const PrinterTriple& p = m_entries[size_t(row)];
    const QPrinterInfo info = QPrinterInfo::printerInfo(p.name);
    if (info.isNull()) {
        core::ShowMessage(QStringLiteral("i#Cette imprimante n'a pas de réglages propres."), windowTitle());
        return;
    }
    // The page setup dialog edits a QPrinter built from the printer's info. It is opened without
    // blocking and then waited on until it closes.
    QPrinter printer(info);
    QPageSetupDialog dialog(&printer, this);
    dialog.open();
    fo::forms::ModalWait::whileVisible(&dialog, [&dialog] { dialog.reject(); });
}

void frmImprimante::rapide()
{
    const int row = lstImprimantes->currentRow();
    if (row < 0 || size_t(row) >= m_entries.size())
        return;
    // No window is returned when none could be opened, and the row is then left as it is.
    frmModeTexte* window = OpenTextModeWindow(m_entries[size_t(row)], this);
    if (!window)
        return;
    // The column "Rapide" is read again once the sequences are saved or abandoned.
    fo::forms::ModalWait::whileVisible(window, [window] { window->close(); });
    lstImprimantes->item(row)->setText(lineOf(m_entries[size_t(row)]));
}

// Each shortcut simulates a click on its button, so it takes the same slot as the button,
// including Quit's modal and non-modal cases. Only the handled keys are accepted here.
void frmImprimante::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2:
        core::SimulateMouseClick(btnValider);
        break;
    case Qt::Key_F3:
        core::SimulateMouseClick(btnOptions);
        break;
    case Qt::Key_F4:
        core::SimulateMouseClick(btnRapide);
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

// In modal use a close becomes a hide, so the object is kept and Execute's wait ends. Otherwise
// the window manager is told the window closed before the default handling runs.
void frmImprimante::closeEvent(QCloseEvent* event)
{
    if (m_modal) {
        event->ignore();
        hide();
        return;
    }
    core::WindowClosed(this);
    QWidget::closeEvent(event);
}

} // namespace fo::report
