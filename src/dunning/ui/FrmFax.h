// "Gestionnaire de Télécopie": the modem settings, the queue, the sent journal, the failed faxes
// and the directory.
#pragma once

#include <QWidget>
#include <array>

class QLineEdit;
class QListWidget;
class QTabWidget;

namespace fo::forms {
class StdBout;
}

namespace fo::dunning {

class FaxService;

class FrmFax : public QWidget {
    Q_OBJECT
public:
    explicit FrmFax(FaxService& service, QWidget* parent = nullptr);

    QTabWidget* Onglet() const { return m_onglet; }
    QListWidget* ListFaxAtt() const { return m_listFaxAtt; }
    QListWidget* ListEnvoi() const { return m_listEnvoi; }
    QListWidget* ListErreur() const { return m_listErreur; }
    QListWidget* ListAnnu() const { return m_listAnnu; }
    QLineEdit* Saisie(int index) const { return m_saisie[size_t(index)]; }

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
    void fillList(QListWidget* list, const QString& table, const QString& index);
    QListWidget* m_listFaxAtt = nullptr;
    QListWidget* m_listEnvoi = nullptr;
    QListWidget* m_listErreur = nullptr;
    QListWidget* m_listAnnu = nullptr;
    QTabWidget* m_onglet = nullptr;
    std::array<QLineEdit*, 4> m_saisie {};
    FaxService& m_service;
    bool m_archive = false;
    bool m_sending = false;
    bool m_cancel = false;
};

} // namespace fo::dunning
