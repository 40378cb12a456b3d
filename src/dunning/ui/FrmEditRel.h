// "Relance Client": selects the customers' due dates to dun, proposes them in the grid, then
// prints a letter of the chosen level per customer (raising the levels of its due dates), sends
// them as a fax mailing, or prints the dunning list.
#pragma once

#include "core/windows/ListWindowProtocol.h"
#include "core/ui/WindowServices.h"
#include "dunning/DunningLevels.h"
#include "dunning/DunningMailing.h"
#include "dunning/DunningRun.h"
#include "dunning/ui/FrmListeRel2.h"
#include "link/ThirdParties.h"
#include "report/engine/EditionRequest.h"
#include "report/engine/ReportHost.h"
#include "report/ui/EditionFilterContext.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

class QLabel;
class QListWidget;
class QTimer;

namespace fo::forms {
class StdBout;
class StdCoche;
class StdSais;
}

namespace fo::dunning {

class FrmEditRel : public QWidget,
                   public report::ReportHost,
                   public core::ListOwner,
                   public core::HelpTopicWindow,
                   public DunningGridOwner {
    Q_OBJECT
public:
    static const QString Caption;
    static constexpr int MailingInterval = 15000;
    static constexpr int HelpTopic = 6237;

    explicit FrmEditRel(QWidget* parent = nullptr);
    ~FrmEditRel() override;

    fo::forms::StdSais* Saisie(int index) const { return m_saisie.at(size_t(index)); }
    fo::forms::StdCoche* Auto() const { return m_auto; }
    fo::forms::StdCoche* reedit() const { return m_reedit; }
    fo::forms::StdCoche* Detaille() const { return m_detaille; }
    fo::forms::StdBout* Bouton(int index) const { return m_bouton.at(size_t(index)); }
    QListWidget* lstParam() const { return m_lstParam; }
    QString reportTypeCode() const { return m_reportType; }
    FrmListeRel2* gridWindow() const { return m_grid; }
    DunningMailing& mailing() { return m_mailing; }
    const DunningLevelStore& levels() const { return m_levels; }
    QTimer* timer() const { return m_timer; }

    void Bouton_Click(int index);
    // "&Valider;F2": false when nothing was started (no set, no data, grid refused).
    bool Valider();

    // The grid's answers (members of the original interface).
    bool ListeRel() const { return m_listeRel; }
    QString ListeSelectTag() const { return m_selection.listText(); }
    const DunningSelection& selection() const { return m_selection; }
    int NbSelect() const { return m_selection.count; }

    DunningCriteria criteria() const;
    QString CreeRequeteVERS21() const;
    QString CreeRequete() const;
    QString CreeRequeteRel(const DunningKey* key = nullptr) const;
    void MisRelance(qint32 numEch);
    void ChangeParam();

    vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG) override;
    void FromQELListe(core::ListWindow& list, const QString& listType, int index) override;
    int helpTopic() const override { return HelpTopic; }

    // DunningGridOwner
    bool automaticLevels() const override;
    int chosenParam() const override;
    void gridValidated(const DunningSelection& selection) override;
    void gridClosed() override;

    // The timer's work, also called directly by tests.
    void Timer();

    // Counts of the last letter run.
    int processedCustomers() const { return m_processed; }
    int excludedCustomers() const { return m_excluded; }
    bool lastRunInterrupted() const { return m_interrupted; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void arrangeOutputs();
    void criteriaChanged(int index);
    bool leaveField(int index);
    void lookup(int index);
    void runOutput(const QString& output);
    void printLetters(report::EditionRequest request);
    void startMailing(const report::EditionRequest& request);
    bool sendMailingLetter(const DunningEntry& entry);
    // The fax number (digits only) and name of the customer of the letter's first due date.
    std::pair<QString, QString> mailingDestination(const DunningEntry& entry);
    // A letter the fax cannot reach, among the mailing's results.
    void recordNotSent(const DunningEntry& entry);
    void mailingFinished();
    void printList(report::EditionRequest request);
    void readCustomer(const QString& code, const QString& compte, const QString& provApp);
    QString customerItem(int number) const;
    bool confirmLevels() const;
    QString output() const;
    bool guarded(const QString& tag, const std::function<void()>& handler);

    QString m_reportType;
    bool m_loaded = false;
    bool m_tiersAllowed = false;
    bool m_accountAllowed = false;
    QWidget* m_current = nullptr;
    std::array<fo::forms::StdSais*, 21> m_saisie {};
    std::array<QLabel*, 21> m_texte {};
    fo::forms::StdCoche* m_auto = nullptr;
    fo::forms::StdCoche* m_reedit = nullptr;
    fo::forms::StdCoche* m_detaille = nullptr;
    QListWidget* m_lstParam = nullptr;
    std::array<fo::forms::StdBout*, 9> m_bouton {};
    report::EditionFilterContext m_context;
    QString m_letterOutputs, m_listOutputs;

    // The grid's answer and the run it starts.
    QPointer<FrmListeRel2> m_grid;
    bool m_listeRel = false;
    DunningSelection m_selection;
    bool m_hasCustomerColumns = false;

    // The letter being printed.
    std::optional<DunningKey> m_currentKey;
    int m_currentLevel = 0;
    bool m_confirm = false;
    DunningLevelStore m_levels;
    int m_processed = 0;
    int m_excluded = 0;
    bool m_interrupted = false;

    // The customer of the callbacks.
    QString m_cacheCode, m_cacheCompte, m_cacheProvApp;
    bool m_cacheValid = false;
    link::DescTiers m_tiers;
    bool m_tiersFound = false;

    // The fax mailing.
    QTimer* m_timer = nullptr;
    bool m_tickRunning = false;
    DunningMailing m_mailing;
    report::EditionRequest m_mailingRequest;
    // What the mailing was started with: the window may be shown and changed while it runs.
    DunningCriteria m_mailingCriteria;
    // The due dates that reach the minimum once converted, weighed when the run was validated.
    std::optional<std::vector<qint32>> m_reachingMinimum;
    DunningSelection m_mailingSelection;
    bool m_mailingAutomatic = false;
};

// Registers "FrmEditRel" with the windows opened by name.
void InstallDunningWindows();

} // namespace fo::dunning
