// "Parametrage Etebac": the subscriber number and the three cards of a bank journal, for the
// journal window's "&Etebac;F3".
#pragma once

#include <QWidget>
#include <array>

class QLabel;

namespace fo::forms {
class StdBout;
class StdSais;
} // namespace fo::forms

namespace fo::remittance {

class EtebacCarteParametre : public QWidget {
    Q_OBJECT
public:
    explicit EtebacCarteParametre(QWidget* parent = nullptr);

    // Checks the root, keeps the initial values, opens the window over f and waits until it is
    // hidden. A root not accepted: the refusal under "Attention", false.
    bool ActiveForme(QWidget* f, const QString& TypeRacine, const QString& ValeurInitAbonne,
        const QString& ValeurInitCarteLCR = {}, const QString& ValeurInitCartePrel = {},
        const QString& ValeurInitCarteVir = {}, bool FlagAffMini = false);

    // After "&Valider;F2" the fields' texts (cards blank-filled to their length); else the
    // initial values.
    QString DonneValeurAbonne() const;
    QString DonneValeurCarteLCR() const;
    QString DonneValeurCarteVIR() const;
    QString DonneValeurCartePrel() const;
    bool validated() const { return m_validated; }

    // 0 subscriber, 1 bills card, 2 transfer card, 3 direct-debit card.
    fo::forms::StdSais* Saisie(int index) const { return m_saisie[size_t(index)]; }
    // "&Valider;F2": a card longer than its length is refused, a shorter one blank-filled.
    void Valider();
    void Quitter();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void finish(bool validated);
    QString card(int index) const;

    std::array<fo::forms::StdSais*, 4> m_saisie {};
    std::array<QLabel*, 3> m_racine {};
    std::array<QString, 4> m_initial;
    std::array<QString, 4> m_final;
    bool m_validated = false;
    bool m_done = false;
    bool m_linked = true; // the bills card is copied while the other two are empty
    bool m_filling = false;
};

// Fills the journal window's hook with this window.
void InstallEtebacParameters();

} // namespace fo::remittance
