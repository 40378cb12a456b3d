// The report-selection window shared by the eight receivables reports: parameter set, criteria,
// output, saved criteria and filter; it runs its report and answers the report's callbacks.
#pragma once

#include "app/startup/ui/NamedWindows.h"
#include "core/windows/ListWindowProtocol.h"
#include "editions/EditionSelection.h"
#include "link/ThirdParties.h"
#include "report/engine/ReportHost.h"
#include "report/ui/EditionFilterContext.h"

#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <memory>

class QLabel;
class QListWidget;

namespace fo::dao {
class Recordset;
}

namespace fo::forms {
class StdBout;
class StdCoche;
class StdSais;
}

namespace fo::report {
class frmEdtParam;
}

namespace fo::editions {

class Consultation;

class EditionSelectionWindow : public QWidget,
                               public app::NamedWindow,
                               public report::ReportHost,
                               public core::ListOwner {
    Q_OBJECT
public:
    explicit EditionSelectionWindow(EditionKind kind, QWidget* parent = nullptr);
    ~EditionSelectionWindow() override;

    // NamedWindow: "TypeTiers" and "OptionEdi", set before the window shows.
    void setParameter(const QString& name, const QString& value) override;
    QString parameter(const QString& name) const override;
    QString TypeTiers() const { return m_setup.typeTiers; }
    int OptionEdi() const { return m_setup.optionEdi; }

    void Bouton_Click(int index);
    vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG) override;
    void FromQELListe(core::ListWindow& list, const QString& listType, int index) override;

    EditionKind kind() const { return m_setup.kind; }
    QString reportTypeCode() const { return m_reportType; }
    fo::forms::StdSais* Saisie(int index) const { return m_saisie.at(size_t(index)); }
    fo::forms::StdCoche* Coche(int index) const { return m_coche.at(size_t(index)); }
    fo::forms::StdBout* Bouton(int index) const { return m_bouton.at(size_t(index)); }
    QLabel* Texte(int index) const { return m_texte.at(size_t(index)); }
    QListWidget* lstParam() const { return m_lstParam; }
    report::EditionFilterContext& filterContext() { return m_context; }
    // The selection the report receives (code 8).
    QString selection();
    // Leaving a field: its check; false keeps the focus in it.
    bool leaveField(int index);
    // The two criteria of third parties and accounts exclude each other.
    void criteriaChanged(int index);
    // The lookup of a field (F4).
    void lookup(int index);

protected:
    // The row of the table the report prints, found by its key (kept while the key stays).
    bool positionRow(const vb::Variant& key);
    vb::Currency rowAmount(const QString& field) const;
    void releaseRow() { m_row.reset(); }
    // A third party's rubric (32 to 43, 60 to 65) from its key, without reading a row for it.
    vb::Variant thirdPartyValue(
        int number, const QString& type, const QString& code, const QString& compte, const QString& provapp);
    // A criterion of one window beyond the common ones joins the control arrays.
    void adoptSaisie(int index, fo::forms::StdSais* field) { m_saisie.at(size_t(index)) = field; }
    void adoptCoche(int index, fo::forms::StdCoche* box) { m_coche.at(size_t(index)) = box; }
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void valider();
    void runReport(const QString& output);
    vb::Variant rubric(int number, const vb::Variant& key);
    void refreshThirdParty(const QString& type, const QString& code, const QString& compte, const QString& provapp);
    vb::Currency converted(const vb::Currency& amount, const vb::Variant& date);
    QString rowText(const QString& field) const;
    void giveFocusBack();
    // The statement window's own answers; nullopt leaves the message to the pattern.
    std::optional<vb::Variant> consultationMessage(qint16 Msg, std::vector<vb::Variant>& ARG);

    report::EditionRequest m_request;
    EditionSetup m_setup;
    QString m_reportType;
    bool m_loaded = false;
    bool m_tiersAllowed = true;
    bool m_accountAllowed = true;
    QWidget* m_current = nullptr;
    QListWidget* m_lstParam = nullptr;
    std::array<fo::forms::StdSais*, 11> m_saisie {};
    std::array<fo::forms::StdCoche*, 8> m_coche {};
    std::array<fo::forms::StdBout*, 5> m_bouton {};
    std::array<QLabel*, 11> m_texte {};
    report::EditionFilterContext m_context;
    report::frmEdtParam* m_progress = nullptr;
    QElapsedTimer m_progressShown; // when the page number was last shown
    QString m_progressOutput;
    QString m_progressTitle;

    // Rubric values: the row being printed and the third party last read.
    std::unique_ptr<dao::Recordset> m_row;
    vb::Variant m_rowKey;
    QString m_cacheCode, m_cacheCompte, m_cacheProvApp, m_cacheType;
    link::DescTiers m_tiers;
    bool m_tiersFound = false;
    std::unique_ptr<dao::Recordset> m_rcsTiers, m_rcsAdresse;
    QString m_rcsLetter, m_rcsType; // what the two are open for; null: to be opened again
    QString m_monthCurrency; // "NOMDEV" of the monthly schedule
    QString m_lastMessage;
    std::unique_ptr<Consultation> m_consultation;
};

// Registers the eight windows with the windows opened by name.
void InstallEditionWindows();

} // namespace fo::editions
