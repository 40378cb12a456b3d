// The matching and spreading window "Echéances à Régler": one grid row per due date of the
// payment's third party, where the part of the payment given to each is typed. The decisions are
// SpreadingSession's; the window shows its rows and hands it what was typed.
#pragma once

#include "grid/ScrollHost.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Variant.h"

#include <QWidget>
#include <array>
#include <memory>

class QLabel;

namespace fo::forms {
class StdBout;
}
namespace fo::grid {
class ScrollWidget;
class Scroll;
}

namespace fo::receivables {

class ClsReg;
class SpreadingSession;

class FrmRglPEch : public QWidget, public grid::ScrollHost {
    Q_OBJECT
public:
    explicit FrmRglPEch(QWidget* parent = nullptr);
    ~FrmRglPEch() override;

    // Runs the window for the payment and returns when it is closed (at once when there is no
    // row). flagInit: 1 after the payment's validation, 0 from the matching button.
    void Affiche(QWidget* parent, ClsReg& payment, int flagInit = 0);
    bool isLoaded() const { return m_loaded; }
    // True while Affiche runs the window.
    bool isOpen() const { return m_open; }
    // Closes the window without its questions (what is written stays written).
    void Unload() { hideWindow(); }

    // State and difference of a grid line, shown again.
    void EtatSolde(int curlig);
    void Bouton_Click(int index);

    grid::ScrollWidget* grid() const { return m_grid; }
    SpreadingSession* session() const { return m_session.get(); }
    // Mt(0) the payment amount, Mt(2) left to spread.
    std::array<QLabel*, 3> Mt {};
    std::array<forms::StdBout*, 5> Bouton {};

    // ScrollHost.
    bool DescriptionColonne(const QString& nomScroll, grid::Colonne& c, const QString& identifiant) override;
    void Setformatligne(const QString& nomScroll, double ligne) override;
    void LigneGotFocus(const QString& nomScroll) override;
    bool LigneLostFocus(const QString& nomScroll) override;
    void CelluleGotFocus(const QString& nomScroll) override;
    int CelluleLostFocus(const QString& nomScroll) override;
    void SortieScroll(const QString& nomScroll) override;
    void EvenementDansComplement(
        const QString& nomScroll, int typeEvt, const vb::Variant& val1, const vb::Variant& val2) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitScroll();
    void loadRows();
    // The session row a grid line shows.
    int rowOf(int line) const;
    void showRow(int line);
    void showAmounts();
    void setRowEditable(int line);
    bool editorKey(int key, Qt::KeyboardModifiers modifiers);
    bool finishCell();
    void hideWindow();
    void fail(const QString& tag, const QString& text);
    vb::Currency cellAmount(int line, const QString& column);
    grid::Scroll& scroll() const;

    grid::ScrollWidget* m_grid = nullptr;
    std::unique_ptr<SpreadingSession> m_session;
    ClsReg* m_payment = nullptr;
    QWidget* m_parent = nullptr;
    int m_flagInit = 0;
    bool m_loaded = false;
    bool m_open = false;
    bool m_closing = false;

    vb::Variant m_valueOnEntry;
    int m_stateOnEntry = 1;
    bool m_prefilled = false;
    vb::Currency m_prefilledValue;
    bool m_rowChanged = false;
    bool m_validatedByKey = false;
    bool m_solder = false;
    bool m_inComplement = false;
    QString m_titleCurrency;
};

// Puts the spreading window behind the payment entry window's opener and registers it with the
// record services' windows as "FrmRglPEch" (the payment lists' matching button).
void InstallSpreadingWindow();

} // namespace fo::receivables
