// The payment entry window "Mise à jour - Règlement": one payment of a ClsReg object, its fields
// and tabs, the checks on leaving a field, and the buttons. It never reads or writes the payments
// table itself: values go to the object, the object writes.
#pragma once

#include "business/RecordWindow.h"
#include "core/windows/ListWindowProtocol.h"
#include "platform/vb/Currency.h"
#include "receivables/PaymentEntryRules.h"

#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <vector>

class QTabWidget;

namespace fo::forms {
class StdBout;
class StdCoche;
class StdLabel;
class StdSais;
}

namespace fo::receivables {

class ClsReg;

class FrmRglMaj : public QWidget, public business::RecordWindow, public core::ListOwner {
    Q_OBJECT
public:
    explicit FrmRglMaj(QWidget* parent = nullptr);
    ~FrmRglMaj() override;

    // RecordWindow.
    void SetCls(business::RecordClass* record) override;
    void AfficheDonnees(int mode) override;
    bool isLoaded() const override { return m_loaded; }
    bool isActive() const override;
    void bringToFront() override;
    void close() override;

    // The settlement of the due date selected in a list window (mode 4).
    void AfficheDonneesEcheance(int mode, const vb::Variant& numEch, const QString& provApp);

    bool IsLoad() const { return m_loaded; }
    qint32 NumRglEnCours() const { return m_numRgl; }
    int mode() const { return m_mode; }

    void Bouton_Click(int index);
    void PRECSUIV_CLICK(int index);
    // Lookup lists' returns.
    void FromQELListe(core::ListWindow& list, const QString& listType, int index) override;

    // Controls, by their index in the original arrays (Saisie(9) is the check box Coche(9)).
    std::array<forms::StdSais*, rgl::Count> Saisie {};
    forms::StdCoche* Coche9 = nullptr;
    std::array<forms::StdLabel*, rgl::Count> Texte {};
    forms::StdLabel* info0 = nullptr;  // third party's name
    forms::StdLabel* info10 = nullptr; // journal's name
    forms::StdLabel* info20 = nullptr; // status
    forms::StdLabel* info22 = nullptr; // acceptance
    forms::StdLabel* Texte21 = nullptr; // bank-details counter
    forms::StdLabel* Texte30 = nullptr; // "R.I.B (Principal) :"
    std::array<forms::StdBout*, 4> Precsuiv {};
    std::array<forms::StdBout*, 14> Bouton {};
    std::vector<forms::StdSais*> RubSup;
    std::vector<forms::StdLabel*> TxtSup;
    QTabWidget* Onglet = nullptr;
    forms::StdLabel* ImageDevise = nullptr;

    int converterState() const { return m_converterState; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void readPreferences();
    QString pref(const char* key) const;
    void applyFieldStates(bool editable = true);
    void setSpreadMarker();
    void showRecord();
    void showJournalName();
    QString modeList() const;
    bool fieldActive() const;
    void fieldLeft(int index);
    void userFieldLeft(int index);
    void fieldChanged(int index);
    void search(int index, bool shifted);
    void openList(const QString& code, const QString& filter = {});
    void counterSales();
    bool amountLeft();
    bool thirdPartyLeft(int index);
    void modeFromTerms();
    void showThirdParty(bool bankDetails);
    void showPreparedPayment();
    void focusFirstField(int page);
    bool documentLeft();
    bool journalLeft();
    bool cashJournalCheck();
    void refundToggled();
    void valider();
    void pointer();
    void convertisseur();
    void note();
    void setDefaults();
    void leaveWithoutWriting();
    void report(const QString& tag);
    void giveMenuBack();
    int decimals() const;

    ClsReg* m_cls = nullptr;
    int m_mode = 0;
    QString m_typeTiers = QStringLiteral("C");
    QString m_provApp;
    QString m_note;
    qint32 m_numRgl = -1;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_locked = false;
    bool m_avoir = false;
    bool m_validated = false;
    bool m_modeNotChanged = true;
    bool m_closing = false;
    vb::Currency m_amountAtDisplay;
    // The text a chosen document gave the payment: it goes when the document is cleared.
    QString m_documentText;
    QString m_currencyAtDisplay;
    int m_converterState = 0;
    int m_bankCount = 0;
    int m_bankPosition = 0;
    QWidget* m_lastField = nullptr;
    bool m_menuHeld = false;
    std::map<QString, QString> m_prefs;
    QWidget* m_bankBlock = nullptr;
};

// The third party found in the linked application for a code or an account.
struct ThirdPartyFound {
    QString name;
    QString compte;
    QString domi;
    std::array<QString, 4> rib;
};

// What the window asks of the linked applications. Empty: the code or account typed is taken as
// it is, without a name.
struct PaymentEntryServices {
    std::function<bool(const QString& letter, const QString& typeTiers, const QString& code, const QString& account,
        ThirdPartyFound& found)>
        findThirdParty;
};
PaymentEntryServices& paymentEntryServices();

// Opens the spreading window over the entry window, when it is installed (firstCall: 1 after a
// validation, 0 from the matching button).
using SpreadingWindowOpener = std::function<void(QWidget* entryWindow, ClsReg& payment, int firstCall)>;
SpreadingWindowOpener& spreadingWindowOpener();

} // namespace fo::receivables
