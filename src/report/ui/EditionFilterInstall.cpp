/*
 * Connects the report runtime to the lists' filter window in both directions. FrmFiltreWindow
 * adapts an FrmFiltre, either borrowed or owned, to the EditionFilterWindow interface, and every
 * query returns empty once that window is gone. ReportCriteriaSession serves the lists' named
 * criteria through an EditionFilterContext whose workstation printer memory is turned off.
 * InstallEditionFilter registers the prompts, the factory that ensureFilter uses, and the session
 * maker the lists call.
 */
#include "report/ui/EditionFilterInstall.h"

#include "lists/ui/CriteriaSession.h"
#include "lists/ui/FrmFiltre.h"
#include "report/ui/EditionPrompts.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>

namespace fo::report {

namespace {

// Trims the name and removes one pair of surrounding brackets: " [Clients] " becomes "Clients",
// while "[A" is left as it is.
QString withoutBrackets(QString table)
{
    table = table.trimmed();
    if (table.startsWith(QLatin1Char('[')) && table.endsWith(QLatin1Char(']')))
        table = table.mid(1, table.size() - 2);
    return table;
}

class FrmFiltreWindow : public EditionFilterWindow {
public:
    // A borrowed window is used as it is and never deleted; a null one makes the adapter create
    // its own window, which it deletes on destruction.
    FrmFiltreWindow(lists::FrmFiltre* borrowed, QWidget* owner)
        : m_window(borrowed ? borrowed : new lists::FrmFiltre(nullptr))
        , m_owner(owner)
        , m_owned(borrowed == nullptr)
    {
    }
    ~FrmFiltreWindow() override
    {
        if (m_owned)
            delete m_window.data();
    }
    void configure(bool oneTableSort, bool sortHidden, const QString& sortField, const QString& table,
                   QWidget* owner) override
    {
        // Each method checks the QPointer, so a window destroyed elsewhere only turns the calls
        // into no-ops or empty results.
        if (!m_window)
            return;
        m_window->UneSeuleTableClass = oneTableSort;
        m_window->ClassementInvisible = sortHidden;
        m_window->ClassementNomChamp = sortField;
        m_window->setTableEdition(withoutBrackets(table));
        m_window->setFormParent(owner);
        // The owner is remembered so that showAndWait opens the window modal over it.
        m_owner = owner;
        // Built now so that restored criteria land in filled boxes.
        m_window->Load();
    }
    void showAndWait() override
    {
        if (m_window)
            m_window->ShowModal(m_owner);
    }
    QString SqlWhere() const override { return m_window ? m_window->SqlWhere() : QString(); }
    QString SqlWhereOn(const QString& rowsTable) const override
    {
        return m_window ? m_window->SqlWhereOn(rowsTable) : QString();
    }
    QString SqlOrder() const override { return m_window ? m_window->SqlOrder() : QString(); }
    bool IsDataInFiltre() const override { return m_window && m_window->IsDataInFiltre(); }
    QWidget* widget() override { return m_window; }
    QString tag(int index) const override
    {
        QLineEdit* box = this->box(index);
        return box ? box->property("tag").toString() : QString();
    }
    void setTag(int index, const QString& tag) override
    {
        if (QLineEdit* box = this->box(index))
            box->setProperty("tag", tag);
    }
    void TesterBtnQelliste() override
    {
        if (m_window)
            m_window->TesterBtnApiliste();
    }

private:
    // Indices 0 to 3 map to txtFiltre and 4 to 5 to txtClass; any other index gives null, so tag
    // and setTag ignore it. Each tag lives in the box's "tag" property.
    QLineEdit* box(int index) const
    {
        if (!m_window || index < 0 || index > 5)
            return nullptr;
        return index < 4 ? m_window->txtFiltre[size_t(index)] : m_window->txtClass[size_t(index - 4)];
    }
    QPointer<lists::FrmFiltre> m_window;
    QPointer<QWidget> m_owner;
    bool m_owned;
};

// The lists' named criteria through the selection context of the report runtime.
class ReportCriteriaSession : public lists::CriteriaSession {
public:
    // The filter is made at once from setup.filter, so ensureFilter later finds it present and
    // never replaces it. noPrinterMemory is 1, so CriteriaRecord never reads or saves a
    // workstation printer for these sessions.
    explicit ReportCriteriaSession(const lists::CriteriaSessionSetup& setup)
    {
        m_context.window = setup.window;
        m_context.filterButton = setup.filterButton;
        m_context.sortHidden = setup.sortHidden;
        m_context.reportType = setup.reportType;
        m_context.table = setup.table;
        m_context.noPrinterMemory = 1;
        m_context.filter = MakeEditionFilterWindow(setup.filter, setup.window);
    }
    ~ReportCriteriaSession() override { ReleaseEditionFilter(m_context); }
    void LoadDefault() override { LoadDefaultCriteria(m_context); }
    void Save() override { SaveCriteria(m_context); }
    bool Restore() override
    {
        // The name is cleared so that a non-empty name afterwards proves a set was chosen; on a
        // cancel the previous name is put back and false is returned.
        const QString before = m_context.currentName;
        m_context.currentName.clear();
        RestoreCriteria(m_context);
        if (m_context.currentName.isEmpty()) {
            m_context.currentName = before;
            return false;
        }
        return true;
    }
    void Show() override { ShowEditionFilter(m_context); }

private:
    EditionFilterContext m_context;
};

} // namespace

std::unique_ptr<EditionFilterWindow> MakeEditionFilterWindow(lists::FrmFiltre* borrowed, QWidget* owner)
{
    return std::make_unique<FrmFiltreWindow>(borrowed, owner);
}

// Each report filter made after this call is an FrmFiltreWindow built with
// MakeEditionFilterWindow's default arguments, and each lists criteria session is a
// ReportCriteriaSession.
void InstallEditionFilter()
{
    InstallEditionPrompts();
    setEditionFilterFactory([] { return MakeEditionFilterWindow(); });
    lists::setCriteriaSessionMaker([](const lists::CriteriaSessionSetup& setup) -> std::unique_ptr<lists::CriteriaSession> {
        return std::make_unique<ReportCriteriaSession>(setup);
    });
}

} // namespace fo::report
