// The plain list window "Sélection"; in its anomaly mode it lists the problems found before a
// bank remittance.
#pragma once

#include <QWidget>
#include <array>

class QLabel;
class QListWidget;

namespace fo::forms {
class StdBout;
}

namespace fo::dunning {

class FrmListeRelance : public QWidget {
    Q_OBJECT
public:
    static constexpr int AnomalyMode = 8;

    explicit FrmListeRelance(QWidget* parent = nullptr);

    // With AnomalyMode: only "&Quitter;Echap", the title "Liste des anomalies", centred.
    void setNiveauRecherche(int mode);
    int NiveauRecherche() const { return m_mode; }
    QListWidget* Liste() const { return m_liste; }
    QLabel* TitreSel() const { return m_titreSel; }
    fo::forms::StdBout* Bouton(int index) const { return m_bouton[size_t(index)]; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int m_mode = 0;
    QLabel* m_titreSel = nullptr;
    QListWidget* m_liste = nullptr;
    std::array<fo::forms::StdBout*, 4> m_bouton {};
};

// Shows the lines in the anomaly mode under the caption and waits until the window is left.
void ShowAnomalyList(QWidget* owner, const QString& caption, const QStringList& lines);

// Makes the remittance show its anomalies in this window.
void InstallAnomalyListWindow();

} // namespace fo::dunning
