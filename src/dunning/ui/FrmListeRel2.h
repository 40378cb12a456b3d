// "Liste des échéances à relancer": the dunning selection in the grid, one row per customer,
// account and currency (or per due date); the rows ticked go back to the dunning window.
#pragma once

#include "dunning/DunningRun.h"
#include "grid/ScrollHost.h"

#include <QWidget>
#include <algorithm>
#include <array>
#include <memory>

namespace fo::dao {
class Recordset;
}
namespace fo::forms {
class StdBout;
}
namespace fo::grid {
class ScrollWidget;
}

namespace fo::dunning {

// What the grid asks of the dunning window that opened it.
class DunningGridOwner {
public:
    virtual ~DunningGridOwner() = default;
    // "Relance automatique" ticked: the level proposed follows each row's current level.
    virtual bool automaticLevels() const = 0;
    // The parameter set chosen in the dunning window (the level proposed otherwise).
    virtual int chosenParam() const = 0;
    // The rows ticked, merged per customer; called once on "&Valider;F2".
    virtual void gridValidated(const DunningSelection& selection) = 0;
    // The grid window is closing (after a validation or not).
    virtual void gridClosed() = 0;
};

class FrmListeRel2 : public QWidget, public grid::ScrollHost {
    Q_OBJECT
public:
    static constexpr int MaxRows = 10000;
    static const QString Caption;

    FrmListeRel2(DunningGridOwner& owner, std::unique_ptr<dao::Recordset> snap, int niveauRecherche,
        bool echeanceDetaille, bool gestionInfoCli, QWidget* parent = nullptr);
    ~FrmListeRel2() override;

    int NiveauRecherche() const { return m_niveau; }
    bool EcheanceDetaille() const { return m_detailed; }
    bool GestionInfoCli() const { return m_customers; }
    int rowCount() const { return m_rows; }
    int selectionCount() const { return m_count; }
    // True when the selection had more rows than the grid holds.
    bool capped() const { return m_capped; }
    // Fewer rows than MaxRows (before the first activation).
    void setRowLimit(int rows) { m_limit = std::clamp(rows, 1, MaxRows); }
    grid::ScrollWidget* grid() const { return m_grid; }
    fo::forms::StdBout* Bouton(int index) const { return m_bouton[size_t(index)]; }

    // The grid filled from the selection (first activation).
    void fill();
    // A row ticked ("O") or not, and its level.
    void setRelancer(int line, bool yes);
    void setNiveau(int line, int level);
    QString cell(int line, const QString& column) const;
    // "&Selection;F9" / "&Désélection;F9".
    void Selection();
    // "&Valider;F2": false when nothing is ticked or the levels were not confirmed.
    bool Valider();
    // Ctrl+L: the value of the line above into the current cell; false (a beep) otherwise.
    bool CopyCellAbove();

    bool DescriptionColonne(const QString& nomScroll, grid::Colonne& c, const QString& identifiant) override;
    void CelluleGotFocus(const QString& nomScroll) override;
    int CelluleLostFocus(const QString& nomScroll) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recount();
    void updateCaption();
    bool guarded(const QString& tag, const std::function<void()>& handler);

    DunningGridOwner& m_owner;
    std::unique_ptr<dao::Recordset> m_snap;
    int m_niveau = 0;
    bool m_detailed = false;
    bool m_customers = false;
    bool m_filled = false;
    bool m_capped = false;
    bool m_allSelected = false;
    int m_rows = 0;
    int m_limit = MaxRows;
    int m_count = 0;
    grid::ScrollWidget* m_grid = nullptr;
    std::array<fo::forms::StdBout*, 5> m_bouton {};
};

} // namespace fo::dunning
