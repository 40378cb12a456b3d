// The printers window "Imprimantes": the printers of the workstation, the choice of the report
// printer, the driver's settings and the fast text sequences of a printer.
#pragma once

#include "app/startup/ui/NamedWindows.h"
#include "report/engine/EditionRequest.h"

#include <QWidget>
#include <vector>

class QLabel;
class QListWidget;

namespace fo::forms {
class StdBout;
}

namespace fo::report {

class frmImprimante : public QWidget, public app::NamedWindow {
    Q_OBJECT
public:
    // The printers' definitions: the driver's settings and the fast text sequences every
    // station shares.
    static constexpr int Right = 52;

    explicit frmImprimante(QWidget* parent = nullptr);

    // Modal: true when a printer was chosen (it is then the report printer).
    bool Execute();
    // Fills the list from the installed printers, the current one selected.
    void fill();
    // One line: name, "Oui" when the sequence file has "LPI" for it, port.
    static QString lineOf(const PrinterTriple& printer);

    void setParameter(const QString&, const QString&) override { }
    QString parameter(const QString&) const override { return {}; }

    QListWidget* lstImprimantes = nullptr;
    fo::forms::StdBout* btnValider = nullptr;
    fo::forms::StdBout* btnQuitter = nullptr;
    fo::forms::StdBout* btnOptions = nullptr;
    fo::forms::StdBout* btnRapide = nullptr;
    const std::vector<PrinterTriple>& entries() const { return m_entries; }
    void valider();
    // "&Options" and "&Rapide" follow the printers' right, whoever opened the window.
    void gateEditing();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void options();
    void rapide();
    std::vector<PrinterTriple> m_entries;
    bool m_modal = false;
    bool m_chosen = false;
};

} // namespace fo::report
