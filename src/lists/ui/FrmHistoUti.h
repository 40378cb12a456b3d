// "Consultations des opérations": the user action history in a read-only grid, filtered through
// the criteria window and ordered by the grid's headers.
#pragma once

#include "grid/ScrollHost.h"

#include <QWidget>
#include <map>
#include <memory>

namespace fo::grid {
class ScrollWidget;
}
namespace fo::forms {
class StdBout;
}
namespace fo::dao {
class Database;
}

namespace fo::lists {

class FrmFiltre;
class CriteriaSession;

class FrmHistoUti : public QWidget, public grid::ScrollHost {
    Q_OBJECT
public:
    explicit FrmHistoUti(QWidget* parent = nullptr);
    ~FrmHistoUti() override;

    bool DescriptionColonne(const QString& nomScroll, grid::Colonne& c, const QString& identifiant) override;
    void TriScroll(const QString& nomScroll, const QString& identifiant, const QString& champ, bool ascendant) override;

    // Reads the lines again with the filter's condition.
    void ChargeLignes();
    // The SELECT without its ORDER BY, as the lines were last read.
    QString selectText() const { return m_select; }
    QString orderText() const { return m_order; }

    void Sauvegarder();
    void Restaurer();
    void Filtrer();

    grid::ScrollWidget* Grid = nullptr;
    FrmFiltre* filter() const { return m_filter; }
    std::map<int, fo::forms::StdBout*> Bouton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void openRecordset(const QString& order);
    std::shared_ptr<dao::Database> m_db;
    FrmFiltre* m_filter = nullptr;
    std::unique_ptr<CriteriaSession> m_criteria;
    QString m_select;
    QString m_order;
    QString m_criteriaName;
    bool m_ready = false;
};

// Registers the window under its name for the menu and fills the company opening's purge.
void InstallHistoryWindow();

} // namespace fo::lists
