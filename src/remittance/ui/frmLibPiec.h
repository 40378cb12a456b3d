// "Libellés Pièces et Billets": the labels and values of the 24 notes and coins of the Francs or
// of the Euros, opened from the main menu under exclusive task 12.
#pragma once

#include "app/startup/ui/NamedWindows.h"
#include "remittance/CashRemittance.h"

#include <QWidget>
#include <array>

namespace fo::forms {
class StdSais;
}

namespace fo::remittance {

class frmLibPiec : public QWidget, public app::NamedWindow {
    Q_OBJECT
public:
    // The caller has been granted task 12; the window releases it when it closes.
    explicit frmLibPiec(QWidget* parent = nullptr);
    ~frmLibPiec() override;

    // "Monnaie": "F" (or True) the Francs, anything else the Euros.
    void setParameter(const QString& name, const QString& value) override;
    QString parameter(const QString& name) const override;
    bool Monnaie() const { return m_francs; }
    void setMonnaie(bool francs);

    // Field 2k is the label of the k-th denomination, 2k + 1 its value.
    fo::forms::StdSais* Saisie(int index) const;
    // "&Valider;F2": all 24 codes in one transaction, then the window closes; false (the window
    // stays, with a message) when the write failed.
    bool Valider();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void show(int line, const Denomination& d);
    Denominations typed() const;
    void move(int field, int step);

    bool m_francs = true;
    bool m_released = false;
    std::array<fo::forms::StdSais*, 2 * DenominationCount> m_saisie {};
    Denominations m_read; // the lines as the fields were filled from the table
};

// Registers "frmLibPiec" (parameter Monnaie); the window opens only when task 12 may start.
void InstallCoinLabelWindow();

} // namespace fo::remittance
