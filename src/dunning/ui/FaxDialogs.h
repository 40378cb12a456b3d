// The small windows around the fax queue: the destination of a fax print, the directory entry,
// the journal's archive and its purge.
#pragma once

#include "core/windows/ListWindowProtocol.h"

#include <QWidget>
#include <array>
#include <functional>

class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace fo::dunning {

class FaxService;

// A form of labelled fields with "&Valider;F2" and "&Quitter;Ech"; validated() after Valider.
class FaxForm : public QWidget {
    Q_OBJECT
public:
    FaxForm(const QString& name, const QString& caption, QWidget* parent = nullptr);
    QLineEdit* Saisie(int index) const { return m_fields.at(size_t(index)); }
    bool validated() const { return m_validated; }
    // Opens the window modally over the owner; true when it was validated.
    bool runModal(QWidget* owner);

protected:
    QLineEdit* addField(const QString& label);
    void addWidget(QWidget* widget);
    virtual bool validate() = 0;
    void closeEvent(QCloseEvent* event) override;

private:
    QFormLayout* m_form = nullptr;
    std::vector<QLineEdit*> m_fields;
    bool m_validated = false;
};

// "Paramètres d'envoi": the destination of a fax print outside a mailing.
class FrmRechNumFax final : public FaxForm {
    Q_OBJECT
public:
    explicit FrmRechNumFax(FaxService& service, QWidget* parent = nullptr);
    QListWidget* ListAnnu() const { return m_list; }
    static bool AffRechercheFax(FaxService& service, QWidget* owner, const QString& numFax,
        const QString& dateEnv = {}, const QString& heureEnv = {}, const QString& nomTiers = {},
        const QString& titre = {});
    QString title;

protected:
    bool validate() override;

private:
    FaxService& m_service;
    QListWidget* m_list = nullptr;
};

// "Annuaire": one entry of the fax directory, created or modified.
class FrmAnnuaire final : public FaxForm {
    Q_OBJECT
public:
    FrmAnnuaire(FaxService& service, const QString& code, QWidget* parent = nullptr);
    bool creating() const { return m_creating; }
    // Puts the first free code in the code field (F11); false with a message when there is none.
    bool ProposeFirstFreeCode();
    // Loads the entry of the code in modification.
    void Load(const QString& code);
    // The previous (-1) or next (1) code of the directory list, empty at its ends; the buttons
    // "Précédent" and "Suivant" (and PgUp, PgDn) show only when it is given.
    void setNeighbour(std::function<QString(int step)> neighbour);
    QPushButton* PrecSuiv(int index) const { return m_precSuiv[size_t(index)]; }
    void PRECSUIV_CLICK(int index);

protected:
    bool validate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    FaxService& m_service;
    bool m_creating = true;
    std::function<QString(int)> m_neighbour;
    std::array<QPushButton*, 2> m_precSuiv {};
};

// The directory's list window (type "ANNUAIRE"): 1 creates, 2 modifies the current entry,
// 3 deletes it after the list's question.
class AnnuaireListOwner final : public core::ListOwner {
public:
    explicit AnnuaireListOwner(FaxService& service)
        : m_service(service)
    {
    }
    void FromQELListe(core::ListWindow& list, const QString& listType, int index) override;

private:
    FaxService& m_service;
};

// "Purge du journal des émissions": style "ANNUL" or "DUREE" and the days; empty when left.
class FrmPurgeFax final : public FaxForm {
    Q_OBJECT
public:
    explicit FrmPurgeFax(QWidget* parent = nullptr);
    static bool GetStylePurge(QWidget* owner, QString& style, int& days);
    QRadioButton* Suppr(int index) const { return m_options[size_t(index)]; }

protected:
    bool validate() override;

private:
    std::array<QRadioButton*, 2> m_options {};
};

// "Archive ": archives the journal's old rows, or loads an archive file for viewing.
class FrmArchFax final : public FaxForm {
    Q_OBJECT
public:
    explicit FrmArchFax(FaxService& service, QWidget* parent = nullptr);
    QRadioButton* Arch(int index) const { return m_options[size_t(index)]; }
    // Set after Valider: an archive file was loaded into the table Archive.
    bool archiveLoaded() const { return m_loaded; }
    // F4 in the file field: the archive file chosen, empty when none.
    void ChooseArchiveFile();
    // The file dialog (replaced by tests): owner, caption, folder, filter.
    static std::function<QString(QWidget*, const QString&, const QString&, const QString&)> openFileDialog;

protected:
    bool validate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FaxService& m_service;
    std::array<QRadioButton*, 2> m_options {};
    bool m_loaded = false;
};

// "Modification": a failed fax's number.
class FrmModifFax final : public FaxForm {
    Q_OBJECT
public:
    explicit FrmModifFax(QWidget* parent = nullptr);
    // The new number, or empty when the window was left.
    static QString RenvNumFax(QWidget* owner, const QString& number);

protected:
    bool validate() override;
};

// "Visionneuse": shows a page file; only a ".PCX" file.
class FrmPic final : public QWidget {
    Q_OBJECT
public:
    explicit FrmPic(QWidget* parent = nullptr);
    bool AffPicture(const QString& file);
    QLabel* image() const { return m_image; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_image = nullptr;
};

// The faxes of a mailing as they are prepared.
class FrmMailingFax final : public QWidget {
    Q_OBJECT
public:
    explicit FrmMailingFax(QWidget* parent = nullptr);
    QListWidget* Liste() const { return m_list; }
    void ModifMail(const QString& number, const QString& name);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QListWidget* m_list = nullptr;
};

// Opens and fills the mailing window from the fax service.
void InstallMailingWindow(FaxService& service);

} // namespace fo::dunning
