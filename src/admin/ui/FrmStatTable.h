// "Statistiques de la base de données": the company's tables with their record counts, and the
// structure report of them (report type "INTERNE").
#pragma once

#include "admin/purge/DatabaseStatistics.h"
#include "grid/ScrollHost.h"
#include "report/engine/ReportHost.h"
#include "core/ui/WindowServices.h"

#include <QWidget>
#include <array>
#include <memory>

class QPushButton;

namespace fo::grid {
class ScrollWidget;
}

namespace fo::dao {
class Database;
}

namespace fo::admin {

// The tables in the data-entry grid of layout type "STATBASE", whose layouts the user may save.
class FrmStatTable : public QWidget, public report::ReportHost, public grid::ScrollHost, public core::HelpTopicWindow {
    Q_OBJECT
public:
    explicit FrmStatTable(QWidget* parent = nullptr);
    ~FrmStatTable() override;

    // Prefixes separated by "//"; false (with its message) without an open company.
    bool Activeform(const QString& prefixes = {}, std::shared_ptr<dao::Database> database = {});
    void InitDonneeScroll();
    // Fills the station's work table and runs the report with that output ("I" printer, ...),
    // parameter set (0: the first of the type) and copies. False when nothing was printed.
    bool Imprimer(const QString& output, int paramNumber = 0, int copies = 1);
    // Shift+Ctrl+F12: the set chosen from the sets of the report type, then printed.
    bool ImprimerAvecChoix();
    QString workTable() const;
    int helpTopic() const override { return 6280; }

    vb::Variant FROMQELIMPR(qint16, std::vector<vb::Variant>&) override { return vb::Variant(qint16(0)); }
    bool DescriptionColonne(const QString& nomScroll, grid::Colonne& c, const QString& identifiant) override;
    int CelluleLostFocus(const QString&) override { return 1; }
    void CelluleGotFocus(const QString&) override { }

    grid::ScrollWidget* Scroll = nullptr;
    std::array<QPushButton*, 1> Bouton {};

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::shared_ptr<dao::Database> m_db;
    QStringList m_prefixes;
    std::vector<TableStatistic> m_tables;
};

// The report type of the structure report.
inline QString StatisticsReportType() { return QStringLiteral("INTERNE"); }

FrmStatTable* OpenStatisticsWindow(const QString& prefixes = QStringLiteral("SYS//"));

} // namespace fo::admin
