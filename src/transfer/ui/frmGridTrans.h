// "Aperçu du Transfert Comptable": the prepared lines in a grid, transferred or given up.
#pragma once

#include "grid/ScrollHost.h"
#include "transfer/EntryLine.h"

#include <QWidget>

namespace fo::forms {
class StdBout;
}
namespace fo::grid {
class ScrollWidget;
}

namespace fo::transfer {

class frmGridTrans : public QWidget, public grid::ScrollHost {
    Q_OBJECT
public:
    explicit frmGridTrans(QWidget* parent = nullptr);

    // 0 empties the grid, 1 makes it visible; a non-empty title is kept.
    void Aff_Form(int mode, const QString& title = {});
    // One row; a zero amount leaves its cell empty.
    void Aff_EcritureV21(const QString& date, const QString& account, const QString& accountLabel, const QString& label,
        vb::Currency debit, vb::Currency credit, const QString& devise);
    bool transferConfirmed() const { return m_confirmed; }
    int rows() const;
    QString cell(int row, int column) const;

    bool DescriptionColonne(const QString& nomScroll, grid::Colonne& c, const QString& identifiant) override;

    fo::forms::StdBout* Bouton[2] = {};
    grid::ScrollWidget* Grid = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void finish(bool confirmed);

    bool m_confirmed = false;
    int m_rows = 0;
    QString m_title;
};

// Shows the lines (in JournalDatePiece order) and waits: true when the user chose to transfer.
bool ShowEntryPreview(QWidget* owner, const EntryLines& lines);

} // namespace fo::transfer
