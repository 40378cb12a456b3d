// The parameters window of a bank remittance ("Remise en Banque"): kind, bank, dates, number,
// medium and output; it opens the selection window and stays open for the next remittance.
#pragma once

#include "app/startup/ui/NamedWindows.h"
#include "platform/vb/Date.h"
#include "remittance/CashRemittance.h"
#include "report/engine/ReportHost.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;

namespace fo::forms {
class StdBout;
class StdSais;
} // namespace fo::forms

namespace fo::remittance {

class FrmRemi2;

// What the selection window reads from its parent once, on load.
struct RemittanceParameters {
    QString typeModeP, typeRem, bank, currency;
    vb::Date dateRem;
    std::optional<vb::Date> rangeStart, rangeEnd;
    QString perEnSql; // condition on Reglement.DateE, empty for none
    QString cashJournal; // cash remittances: the cash desk
    QString support; // "D" folder, "E" ETEBAC
    QString cheminFichier; // folder of the bank file
    QString modeOperation; // transfers: "M" or "E"
    std::optional<vb::Date> dateEcheance;
    QString reference;
    QString teMode; // output letter of the document
    int teExemplaire = 1;
    QString teParam; // report type
    int tenum = 0; // parameter set
    qint32 numRem = 0;
};

class FrmRemiBqe : public QWidget, public app::NamedWindow, public report::ReportHost {
    Q_OBJECT
public:
    explicit FrmRemiBqe(QWidget* parent = nullptr);
    ~FrmRemiBqe() override;

    void setParameter(const QString& name, const QString& value) override;
    QString parameter(const QString& name) const override;

    QString TypeModeP() const { return m_typeModeP; }
    QString TypeRem() const { return m_typeRem; }
    RemittanceParameters parameters() const;
    qint32 NumRem() const;
    void setNumRem(qint32 number);

    // The fields by index, as the window numbers them.
    fo::forms::StdSais* Saisie(int index) const;
    QComboBox* Choix(int index) const; // 8 output, 12 medium, 13 compensation
    QListWidget* lstParam() const { return m_lstParam; }
    fo::forms::StdBout* Bouton(int index) const { return index >= 0 && index < 9 ? m_bouton[size_t(index)] : nullptr; }
    FrmRemi2* selectionWindow() const;

    // "&Valider;F2": the checks, then the selection window (waited for).
    void Valider();
    // Records the Remise row of a cash remittance of that amount; the number shown becomes the
    // one recorded when the typed one was taken meanwhile.
    CashRemittanceOutcome DoRemise(vb::Currency Mt);
    // The cash counting window while it is open.
    QWidget* cashWindow() const { return m_cash; }
    // The document of a cash remittance in other currencies.
    vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG) override;

    // The first failing check as its field and text ("!#..."); nullopt when all pass.
    std::optional<std::pair<int, QString>> CheckParameters() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString positionKey() const { return QStringLiteral("REMI") + m_typeModeP + m_typeRem; }
    void applyKind();
    void fillParameterSets();
    bool visibleField(int index) const;
    void numberChanged();
    void bankChanged();
    void cashChanged();
    void journalLeft(int index);
    void wireLookups();
    void openPreferences();

    QString m_typeModeP, m_typeRem;
    std::array<fo::forms::StdSais*, 21> m_saisie {};
    std::array<QLabel*, 21> m_texte {};
    std::array<QLabel*, 21> m_info {};
    QComboBox* m_sortie = nullptr;
    QComboBox* m_support = nullptr;
    QComboBox* m_compensation = nullptr;
    QListWidget* m_lstParam = nullptr;
    QLabel* m_title = nullptr;
    std::array<fo::forms::StdBout*, 9> m_bouton {};
    QPointer<QWidget> m_remi2;
    QPointer<QWidget> m_cash;
    void remitOtherCurrency();
    void printOtherCurrency(const QString& output, int paramSet = 0);
    qint32 m_printedNumber = 0;
    int m_copies = 0;
    bool m_placed = false;
};

} // namespace fo::remittance
