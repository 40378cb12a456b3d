// The two windows acting on an existing remittance chosen by its number: "Suppression d'une
// Remise" (FrmRemiDel) cancels it, "Réédition de Remise" (FrmEditRem) prints its document again.
#pragma once

#include "remittance/RemittanceCancellation.h"
#include "remittance/RemittanceRows.h"
#include "report/engine/ReportHost.h"

#include <QWidget>
#include <array>
#include <map>

class QComboBox;
class QLabel;
class QListWidget;

namespace fo::forms {
class StdSais;
}

namespace fo::remittance {

class FrmRemiDel : public QWidget {
    Q_OBJECT
public:
    explicit FrmRemiDel(QWidget* parent = nullptr);

    // 0 number, 1 date, 2 amount.
    fo::forms::StdSais* Saisie(int index) const { return m_saisie[size_t(index)]; }
    qint32 Numero() const;
    // Shows the date and amount of the number typed (empty when there is none).
    // The remittance shown beside its number; none when it is not found or cannot be read.
    std::optional<RemittanceInfo> showRemittance();
    // "&Valider;F2": the checks, the confirmation, the cancellation.
    void Valider();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::array<fo::forms::StdSais*, 3> m_saisie {};
    bool m_busy = false;
};

class FrmEditRem : public QWidget, public report::ReportHost {
    Q_OBJECT
public:
    explicit FrmEditRem(QWidget* parent = nullptr);

    // 0 number, 2 date, 3 amount.
    fo::forms::StdSais* Saisie(int index) const { return m_saisie[size_t(index)]; }
    QComboBox* Mode() const { return m_mode; }
    QComboBox* Sortie() const { return m_sortie; }
    QListWidget* lstParam() const { return m_lstParam; }
    QLabel* DateLabel() const { return m_dateLabel; }
    // Leaving the number: the checks, then the remittance shown and its parameter sets listed;
    // false when refused.
    bool numberLeft();
    // "&Valider;F2": the parameter set, then the document.
    void Valider();

    vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString modeP() const;
    void fillParameterSets();
    void print(const QString& output);
    std::optional<ThirdPartyName> thirdParty(qint32 numRgl);

    std::array<fo::forms::StdSais*, 4> m_saisie {};
    QComboBox* m_mode = nullptr;
    QComboBox* m_sortie = nullptr;
    QListWidget* m_lstParam = nullptr;
    QLabel* m_dateLabel = nullptr;
    qint32 m_number = 0;
    std::optional<RemittanceInfo> m_shown; // the remittance as the fields show it
    std::map<qint32, std::optional<ThirdPartyName>> m_thirdParties;
    int m_runs = 0;
    std::map<QString, RemittanceInfo> m_printed; // by run key
};

// Registers "FrmRemiDel" and "FrmEditRem".
void InstallRemittanceEditWindows();

} // namespace fo::remittance
