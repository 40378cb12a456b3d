// The due-date entry window "Mise à jour - Echéance": one due date of a ClsEch object, its fields
// on four tabs, the lock of a due date already paid, its totals and the payments linked to it.
// Values go to the object; the object writes.
#pragma once

#include "business/RecordWindow.h"
#include "core/ui/WindowServices.h"
#include "grid/ScrollHost.h"

#include <QWidget>
#include <array>
#include <map>
#include <vector>

class QTabWidget;
class QLabel;

namespace fo::forms {
class StdBout;
class StdLabel;
class StdSais;
}
namespace fo::grid {
class ScrollWidget;
}

namespace fo::receivables {

class ClsEch;

// Field indexes of Saisie.
namespace ech {
constexpr int Document = 0;
constexpr int DateE = 1;
constexpr int ModeP = 2;
constexpr int Libelle = 3;
constexpr int Montant = 4;
constexpr int Interets = 5;
constexpr int TotalDu = 6;
constexpr int Regle = 7;
constexpr int ResteDu = 8;
constexpr int Journal = 9;
constexpr int Code = 10;
constexpr int Compte = 11;
constexpr int DateP = 12;
constexpr int MontantDoc = 30;
constexpr int Devise = 31;
constexpr int Count = 32;
} // namespace ech

class FrmEchMaj : public QWidget, public business::RecordWindow, public grid::ScrollHost, public core::HelpTopicWindow {
    Q_OBJECT
public:
    explicit FrmEchMaj(QWidget* parent = nullptr);
    // Customers' and suppliers' due dates have their own help pages.
    int helpTopic() const override { return m_typeTiers == QLatin1String("F") ? 6293 : 6215; }
    ~FrmEchMaj() override;

    // RecordWindow.
    void SetCls(business::RecordClass* record) override;
    void AfficheDonnees(int mode) override;
    bool isLoaded() const override { return m_loaded; }
    bool isActive() const override;
    void bringToFront() override;
    void close() override;

    bool IsLoad() const { return m_loaded; }
    qint32 NumEchEnCours() const { return m_numEch; }
    void Bouton_Click(int index);
    void PRECSUIV_CLICK(int index);
    // Clicking the lock picture.
    void IVerrou_Click();

    // ScrollHost of the linked payments' grid.
    bool DescriptionColonne(const QString& nomScroll, grid::Colonne& c, const QString& identifiant) override;
    void SortieScroll(const QString& nomScroll) override;

    std::array<forms::StdSais*, ech::Count> Saisie {};
    std::array<forms::StdLabel*, ech::Count> Texte {};
    std::array<forms::StdLabel*, 14> info {};
    forms::StdLabel* TxtNomtiers = nullptr;
    QLabel* IVerrou = nullptr;
    std::array<forms::StdBout*, 14> Bouton {};
    std::array<forms::StdBout*, 2> Precsuiv {};
    std::vector<forms::StdSais*> RubSup;
    std::vector<forms::StdLabel*> TxtSup;
    QTabWidget* Onglet = nullptr;
    grid::ScrollWidget* Scroll = nullptr;
    // Rows the payments' grid holds.
    int paymentRows() const { return m_paymentRows; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void InitScroll();
    void readBankPreference();
    void showAmounts();
    void showOrigin();
    void loadPayments();
    void showJournalName();
    void fieldLeft(int index, bool force = false);
    bool journalLeft();
    bool codeLeft();
    bool accountLeft();
    bool documentLeft();
    bool cashJournalCheck();
    void valider();
    void note();
    void convertisseur();
    void search(int index);
    void setOriginEnabled(bool on);
    void unload();
    int decimals() const;

    ClsEch* m_cls = nullptr;
    int m_mode = 0;
    QString m_typeTiers = QStringLiteral("C");
    QString m_note;
    qint32 m_numEch = -1;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_closing = false;
    bool m_locked = false;
    bool m_fromLookup = false;
    int m_converterState = 0;
    int m_paymentRows = 0;
    QWidget* m_lastField = nullptr;
    std::map<int, QString> m_valueOnFocus;
};

void InstallDueDateWindow();

} // namespace fo::receivables
