// The database statistics window.
#include "admin/ui/FrmStatTable.h"

#include "app/company/CompanySession.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmListe.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/RuntimeError.h"
#include "report/layouts/EditionParam.h"
#include "report/engine/EditionRequest.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"
#include "report/script/ScriptInterpreter.h"

#include "grid/Colonne.h"
#include "grid/GridStyle.h"
#include "grid/Scroll.h"
#include "grid/ui/ScrollWidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace fo::admin {

namespace {

// The station's work table as the report's current list.
class StructureList : public report::ReportListWindow, public report::CurrentListProvider {
public:
    // The database is held by reference, so it must outlive this list; in Imprimer the window's
    // m_db keeps it alive for the whole report run.
    StructureList(dao::Database& db, QString table) : m_db(db), m_table(std::move(table)) { }
    void setEditionEnCours(bool) override { }
    QString NomTable() const override { return m_table; }
    std::shared_ptr<dao::Recordset> GetRcs() override
    {
        // The work table is opened as a snapshot on the first request only, and every later call
        // returns that same recordset.
        if (!m_rows)
            m_rows = std::shared_ptr<dao::Recordset>(m_db.OpenRecordset(m_table, dao::dbOpenSnapshot).release());
        return m_rows;
    }

private:
    dao::Database& m_db;
    QString m_table;
    std::shared_ptr<dao::Recordset> m_rows;
};

// DescriptionColonne looks each column up here by its identifier (the first field); the widths
// 119, 181 and 98 are the ones in the column list the constructor gives the grid.
const grid::ColumnSpec statisticsColumns[] = {
    { "Table", "Table", "T.", 119, grid::entrytype::Text, "40" },
    { "Nom", "Nom en clair", "Nom", 181, grid::entrytype::Text, "60" },
    { "NbEnreg", "Nombre d'élément", "Nb.", 98, grid::entrytype::Number, "8.0;M;>0" },
};

} // namespace

FrmStatTable::FrmStatTable(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmStatTable"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Statistiques de la base de données"));
    auto* layout = new QVBoxLayout(this);
    Scroll = new grid::ScrollWidget(this);
    Scroll->setObjectName(QStringLiteral("Scroll"));
    Scroll->setMinimumSize(420, 300);
    grid::Scroll& s = Scroll->scroll();
    // The grid calls back into this window, for DescriptionColonne and the cell handlers, through
    // this host pointer; the destructor sets it back to null.
    s.setHost(this);
    // Each "identifier@width//" entry must have a match in statisticsColumns, since
    // DescriptionColonne returns false for an unknown identifier.
    s.setListeColOrigine(QStringLiteral("Table@119//Nom@181//NbEnreg@98//"));
    s.setListeComplOrigine(QString());
    s.setListeColNonGereOrigine(QString());
    s.setTypeParametrage(QStringLiteral("STATBASE"));
    s.setCouleurInverse(65535);
    s.setStyle(grid::gridstyle::Memory | grid::gridstyle::NoNewLine | grid::gridstyle::HeaderSort
        | grid::gridstyle::Layouts);
    s.setMaxligne(10000);
    s.setSaisie(false);
    s.FinParam(true);
    layout->addWidget(Scroll);
    auto* panel = new QHBoxLayout;
    Bouton[0] = new QPushButton(QStringLiteral("&Quitter"), this);
    Bouton[0]->setObjectName(QStringLiteral("Bouton"));
    Bouton[0]->setProperty("index", 0);
    Bouton[0]->setProperty("caption", QStringLiteral("&Quitter;Esc"));
    panel->addStretch();
    panel->addWidget(Bouton[0]);
    layout->addLayout(panel);
    // With WA_DeleteOnClose set above, closing through this button also deletes the window.
    connect(Bouton[0], &QPushButton::clicked, this, &QWidget::close);
    resize(440, 400);
}

bool FrmStatTable::Activeform(const QString& prefixes, std::shared_ptr<dao::Database> database)
{
    // A database passed in wins; otherwise the open company's database is used, and when neither
    // exists the message is shown and nothing else is set up.
    m_db = database ? std::move(database) : app::companySession().companyDatabase();
    if (!m_db) {
        core::ShowMessage(QStringLiteral("i#Aucune base de données pour génération de statistiques"), QStringLiteral("Attention"));
        return false;
    }
    // The prefixes must be parsed before InitDonneeScroll, which reads m_prefixes.
    m_prefixes = DatabaseStatistics::ParsePrefixes(prefixes);
    InitDonneeScroll();
    core::RestoreFormPosition(this);
    return true;
}

FrmStatTable::~FrmStatTable()
{
    if (Scroll)
        Scroll->scroll().setHost(nullptr);
}

bool FrmStatTable::DescriptionColonne(const QString&, grid::Colonne& c, const QString& identifiant)
{
    // The column must first be described from the table; only then are the record count's display
    // format and the display-only style set, for every column.
    if (!grid::DescribeColumn(statisticsColumns, identifiant, c))
        return false;
    if (identifiant == QLatin1String("NbEnreg"))
        c.FormatAff = QStringLiteral("#######0");
    c.Style = grid::colstyle::Display;
    return true;
}

void FrmStatTable::InitDonneeScroll()
{
    // When Tables throws, m_tables keeps its earlier contents (empty on a first call), and the
    // grid is still cleared and refilled from them.
    try {
        m_tables = DatabaseStatistics::Tables(*m_db, m_prefixes, core::programState().debug);
    } catch (const vb::RuntimeError&) {
        // A table that cannot be read is left out, as the others are listed.
    }
    grid::Scroll& s = Scroll->scroll();
    s.EffaceDonnee();
    for (int row = 0; row < int(m_tables.size()); ++row) {
        const TableStatistic& t = m_tables[size_t(row)];
        const int line = row + 1;
        s.setDonneeL(line, QStringLiteral("Table"), t.table);
        s.setDonneeL(line, QStringLiteral("Nom"), t.label);
        s.setDonneeL(line, QStringLiteral("NbEnreg"), vb::Variant(double(t.count)));
    }
    Scroll->update();
}

void FrmStatTable::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    grid::Scroll& s = Scroll->scroll();
    s.MajEcran = true;
    Scroll->update();
}

QString FrmStatTable::workTable() const
{
    return DatabaseStatistics::WorkTableName(core::stationState().stationNumber);
}

bool FrmStatTable::Imprimer(const QString& output, int paramNumber, int copies)
{
    if (!m_db)
        return false;
    try {
        // The wait cursor is restored on both the normal path and the RuntimeError path, each
        // after the status message is cleared.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // In the grid's order: the user may have sorted it.
        std::vector<TableStatistic> tables;
        grid::Scroll& s = Scroll->scroll();
        // For each grid line, every entry of m_tables with that name is added, so the work table
        // follows the grid's current sort: with the grid sorted by count, largest first, the
        // largest table is written first.
        for (int line = 1; line <= s.CurMaxLigne(); ++line) {
            const QString name = s.DonneeL(line, QStringLiteral("Table")).toString();
            for (const TableStatistic& t : m_tables)
                if (t.table == name)
                    tables.push_back(t);
        }
        if (!tables.empty())
            core::ShowStatusMessage(QStringLiteral("Traitement de la table ") + tables.front().table);
        // The chosen tables go into this station's work table, which StructureList then opens for
        // the report.
        DatabaseStatistics::FillStructure(*m_db, workTable(), tables);
        core::ShowStatusMessage({});
        QApplication::restoreOverrideCursor();
    } catch (const vb::RuntimeError& e) {
        core::ShowStatusMessage({});
        QApplication::restoreOverrideCursor();
        core::ShowMessage(QStringLiteral("!#") + e.description(), windowTitle());
        return false;
    }
    // A number of 0 or less means the first parameter set of type "INTERNE", looked up in the
    // report services' parameter database, or else in the company's.
    if (paramNumber <= 0) {
        std::shared_ptr<dao::Database> params = report::reportServices().paramDatabase;
        if (!params)
            params = app::companySession().paramDatabase();
        if (params)
            paramNumber = report::EditionParamStore(*params).FirstParamOfType(StatisticsReportType());
    }
    // Still 0 or less when no parameter database exists or it holds no set of that type.
    if (paramNumber <= 0) {
        core::ShowMessage(QStringLiteral("!#Aucun paramétrage d'édition n'existe pour les statistiques."), windowTitle());
        return false;
    }
    // rows lives only until this function returns, so the report must be done with it by the time
    // RunEdition returns.
    StructureList rows(*m_db, workTable());
    report::EditionRequest request;
    request.TypParam = StatisticsReportType();
    request.NumParam = qint16(paramNumber);
    request.TypeSortie = output;
    // Copies below 1 are raised to 1: a request for 0 copies prints 1.
    request.NbrExempl = qint16(std::max(1, copies));
    request.FParent = this;
    request.ListeCourante = &rows;
    request.Titre = windowTitle();
    report::RunEdition(request);
    // True unless the report engine reports the run as empty.
    return !report::EditionIsEmpty();
}

bool FrmStatTable::ImprimerAvecChoix()
{
    std::shared_ptr<dao::Database> params = report::reportServices().paramDatabase;
    if (!params)
        params = app::companySession().paramDatabase();
    if (!params)
        return false;
    report::EditionParamStore store(*params);
    // Each set is listed as "number. name", which ImprimerAvecChoix parses back after the choice.
    const QList<int> numbers = store.NumbersOfType(StatisticsReportType());
    core::frmListe choice(this);
    for (int n : numbers) {
        report::EditionLayout layout;
        QString name;
        store.read(StatisticsReportType(), n, layout, &name);
        choice.AddListe(QString::number(n) + QStringLiteral(". ") + name);
    }
    choice.SetListIndex(0);
    QString chosen;
    // With no sets the function returns false before the list is shown.
    if (numbers.isEmpty() || !choice.GetChoix(QStringLiteral("Impression"), chosen))
        return false;
    // The number is the text before the first '.': "3. Structure" gives 3, printed to output "I".
    return Imprimer(QStringLiteral("I"), chosen.section(QLatin1Char('.'), 0, 0).toInt());
}

void FrmStatTable::closeEvent(QCloseEvent* event)
{
    // The position saved here is the one Activeform restores on the next opening.
    core::SaveFormPosition(this);
    QWidget::closeEvent(event);
}

void FrmStatTable::keyPressEvent(QKeyEvent* event)
{
    // Escape stops here: it reaches neither the window manager nor the base handler.
    if (event->key() == Qt::Key_Escape)
        return;
    // Only exactly Shift+Ctrl, with no other modifier, opens the choice of parameter sets.
    if (event->key() == Qt::Key_F12 && event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier)) {
        ImprimerAvecChoix();
        return;
    }
    if (core::WindowManager::instance().FormKeyDown(this, event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

FrmStatTable* OpenStatisticsWindow(const QString& prefixes)
{
    auto* window = new FrmStatTable;
    // A window that fails Activeform was never shown, so it is deleted here and the caller gets
    // null.
    if (!window->Activeform(prefixes)) {
        delete window;
        return nullptr;
    }
    // Null is also returned when the window manager does not open the window.
    if (!core::WindowManager::instance().OpenWindow(core::WindowManager::instance().mainWindow(), window))
        return nullptr;
    return window;
}

} // namespace fo::admin
