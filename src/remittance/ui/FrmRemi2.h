// The selection window of a bank remittance: the payments that can be remitted in a grid, their
// marking, the checks, the remittance itself and its document.
#pragma once

#include "grid/ScrollHost.h"
#include "remittance/RemittanceRows.h"
#include "remittance/RemittanceRun.h"
#include "remittance/ui/FrmRemiBqe.h"
#include "report/engine/ReportHost.h"

#include <QWidget>
#include <array>
#include <map>

class QLabel;

namespace fo::forms {
class StdBout;
}
namespace fo::grid {
class ScrollWidget;
}

namespace fo::remittance {

class FrmRemi2 : public QWidget, public grid::ScrollHost, public report::ReportHost {
    Q_OBJECT
public:
    explicit FrmRemi2(FrmRemiBqe& parent);
    ~FrmRemi2() override;

    grid::ScrollWidget* grid() const { return m_grid; }
    int rowCount() const { return int(m_rows.size()); }
    int markedCount() const { return m_count; }
    vb::Currency markedTotal() const { return m_total; }
    const RemittanceOutcome& lastOutcome() const { return m_outcome; }

    // "&Selection;F9" / "&Désélection;F9".
    void Selection();
    // "&Valider;F2": the checks, the confirmation, the remittance, the document.
    void Valider();
    void setMarked(int line, bool marked);
    // Ctrl+L: the cell of the line above into the cell being typed; false (a beep) on the first
    // line or a cell that cannot be typed.
    bool CopyCellAbove();

    bool DescriptionColonne(const QString& nomScroll, grid::Colonne& c, const QString& identifiant) override;
    void CelluleGotFocus(const QString& nomScroll) override;
    int CelluleLostFocus(const QString& nomScroll) override;
    vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    // The payment a line shows, found by the key the line carries: lines move when sorted.
    const RemittanceRow* rowAt(int line);
    void recount();
    void updateCaption();
    bool checkBeforeRemitting(const std::vector<int>& markedLines);
    RemittanceRequest buildRequest(const std::vector<int>& markedLines);
    void printDocument();
    // The bank link refused the file of a committed remittance: send again, cancel the
    // remittance or leave it for later. True when the file went.
    bool finishHandOver(const RemittanceRequest& request);

    RemittanceParameters m_p;
    FrmRemiBqe& m_parent;
    std::vector<RemittanceRow> m_rows;
    std::map<qint32, size_t> m_rowOf; // payment number to its row
    std::vector<RemittanceRow> m_zeroAmounts;
    bool m_capped = false;
    grid::ScrollWidget* m_grid = nullptr;
    QLabel* m_totalLabel = nullptr;
    std::array<fo::forms::StdBout*, 4> m_bouton {};
    bool m_allMarked = false;
    int m_count = 0;
    vb::Currency m_total;
    RemittanceOutcome m_outcome;
    QString m_fileName;
    QString m_cellBefore;
};

} // namespace fo::remittance
