// "Gestionnaire de Télécopie": the modem settings, the queue, the sent journal, the failed faxes
// and the directory.
#pragma once

#include <QWidget>
#include <array>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace fo::forms {
class StdBout;
}

namespace fo::dunning {

class FaxService;

// Holds a reference to the FaxService it was built with, so the service must outlive the window;
// the accessors below hand out the widgets the window creates.
class FrmFax : public QWidget {
    Q_OBJECT
public:
    explicit FrmFax(FaxService& service, QWidget* parent = nullptr);

    QTabWidget* Onglet() const { return m_onglet; }
    QListWidget* ListFaxAtt() const { return m_listFaxAtt; }
    QListWidget* ListEnvoi() const { return m_listEnvoi; }
    QListWidget* ListErreur() const { return m_listErreur; }
    QListWidget* ListAnnu() const { return m_listAnnu; }
    // Uses operator[] on a four-slot array without a range check, so the index must be 0 to 3;
    // unfilled slots return nullptr.
    QLineEdit* Saisie(int index) const { return m_saisie[size_t(index)]; }
    // The computer identifiers of the stations, ticked when allowed to use the modem.
    QListWidget* ListUt() const { return m_listUt; }
    // These button accessors use at(), so an index past the end of the vector throws
    // std::out_of_range instead of returning nullptr.
    QPushButton* FaxAttente(int index) const { return m_faxAttente.at(size_t(index)); }
    QPushButton* BtEnvoi(int index) const { return m_btEnvoi.at(size_t(index)); }
    QPushButton* BtErreur(int index) const { return m_btErreur.at(size_t(index)); }
    QPushButton* BtAnnu(int index) const { return m_btAnnu.at(size_t(index)); }

    // The journal tab shows the table Archive until a fax is sent.
    void SetModeArchive(bool on);
    bool modeArchive() const { return m_archive; }
    void RefreshLists();
    bool sending() const { return m_sending; }
    bool cancelRequested() const { return m_cancel; }

    void SendQueued();
    void ResendFailed();
    void DeleteSelected(QListWidget* list, const QString& table);
    void SaveSettings();
    void ArchiveOlderThan(int days);
    void Purge(const QString& style, int days);
    void OpenArchive();
    void ShowPage(QListWidget* list, const QString& table);
    void ModifyNumber();
    void OpenPurge();
    void EditDirectory(bool modify);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fillSettings();
    void fillUsers();
    void updateButtons();
    void fillList(QListWidget* list, const QString& table, const QString& index);
    QListWidget* m_listFaxAtt = nullptr;
    QListWidget* m_listEnvoi = nullptr;
    QListWidget* m_listErreur = nullptr;
    QListWidget* m_listAnnu = nullptr;
    QTabWidget* m_onglet = nullptr;
    QListWidget* m_listUt = nullptr;
    std::vector<QPushButton*> m_faxAttente;
    std::vector<QPushButton*> m_btEnvoi;
    std::vector<QPushButton*> m_btErreur;
    std::vector<QPushButton*> m_btAnnu;
    // Four entry fields, value-initialised to nullptr until the window creates them.
    std::array<QLineEdit*, 4> m_saisie {};
    // A reference member, so FrmFax cannot be copy-assigned and never owns the service.
    FaxService& m_service;
    bool m_archive = false;
    // Read back through sending() and cancelRequested(); both start false.
    bool m_sending = false;
    bool m_cancel = false;
};

} // namespace fo::dunning
