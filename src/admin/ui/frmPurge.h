// The purge of settled due dates or payments: "frmPurge" collects the criteria, "frmListePurge"
// lists the items found, lets the user tick those to delete, deletes them and compacts.
#pragma once

#include "admin/purge/Purge.h"
#include "app/startup/ui/NamedWindows.h"
#include "core/windows/ListWindowProtocol.h"
#include "grid/ScrollHost.h"

#include <QPointer>
#include <QWidget>
#include <array>


namespace fo::forms {
class StdBout;
class StdCoche;
class StdLabel;
class StdSais;
}

namespace fo::grid {
class ScrollWidget;
}

namespace fo::admin {

class frmListePurge;

class frmPurge : public QWidget, public app::NamedWindow, public core::ListOwner {
    Q_OBJECT
public:
    explicit frmPurge(QWidget* parent = nullptr);
    ~frmPurge() override;

    void setParameter(const QString& name, const QString& value) override;
    QString parameter(const QString& name) const override;
    void FromQELListe(core::ListWindow& list, const QString& listType, int index) override;

    QString TypePurge() const { return m_type == PurgeKind::DueDates ? QStringLiteral("ECH") : QStringLiteral("RGL"); }
    PurgeCriteria criteria() const;
    // "&Valider;F2": the list of the items found, or nullptr after a refusal.
    frmListePurge* Valider();
    // The third-party type changed: code and account back to "Tout".
    void TypeTiersChanged();
    void CocheChanged();

    std::array<fo::forms::StdSais*, 7> saisie {};
    std::array<fo::forms::StdCoche*, 10> Coche {};
    std::array<fo::forms::StdLabel*, 10> Texte {};
    std::array<fo::forms::StdBout*, 2> Bouton {};

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyType();

    PurgeKind m_type = PurgeKind::DueDates;
    QPointer<frmListePurge> m_list;
    QString m_pickField;
};

// The items found, in the grid of layout type "PURG" (its arrangement saved when it closes).
class frmListePurge : public QWidget, public grid::ScrollHost {
    Q_OBJECT
public:
    frmListePurge(const PurgeCriteria& criteria, QWidget* parent = nullptr);

    int rowCount() const;
    bool ticked(int row) const;
    void setTicked(int row, bool on);
    int tickedCount() const;
    qint32 number(int row) const;
    // The shown text of a column ("Date", "RefDoc", ..., "Suppr") of a 0-based row.
    QString cell(int row, const QString& column) const;
    bool capped() const { return m_selection.capped; }
    // "&Selection;F9" / "&Désélection;F9".
    void ToggleSelection();
    // "&Valider;F2": true when the deletions ran.
    bool Valider();

    bool DescriptionColonne(const QString& nomScroll, grid::Colonne& c, const QString& identifiant) override;
    void CelluleGotFocus(const QString& nomScroll) override;
    int CelluleLostFocus(const QString& nomScroll) override;

    grid::ScrollWidget* Scroll = nullptr;
    fo::forms::StdBout* Bouton[3] = {};

    // The compaction (the program's unless a test sets one).
    std::function<void()> compact;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshCaption();
    void copyFromLineAbove();
    const PurgeRow* itemOf(int row) const;

    PurgeCriteria m_criteria;
    PurgeSelection m_selection;
    bool m_allSelected = false;
};

// The compaction of the open company after a purge, under the exclusive task of the
// reorganisation; refused while another station has the company open.
void CompactCompanyAfterPurge();

} // namespace fo::admin
