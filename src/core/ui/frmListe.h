// The choice list "Liste": lines added by the caller, one chosen with "&Valider;F2".
#pragma once

#include <QWidget>

class QListWidget;

namespace fo::forms {
class StdBout;
}

namespace fo::core {

class frmListe : public QWidget {
    Q_OBJECT
public:
    explicit frmListe(QWidget* parent = nullptr);

    void AddListe(const QString& line);
    // Selects a line; an index out of the list is ignored.
    void SetListIndex(int index);
    // Shows the list modally over the active window; false at once for an empty list, and when
    // no line was chosen.
    bool GetChoix(const QString& title, QString& chosen);

    QListWidget* Liste = nullptr;
    fo::forms::StdBout* btnValider = nullptr; // Bouton(1) "&Valider;F2"
    fo::forms::StdBout* btnQuitter = nullptr; // Bouton(0) "&Quitter;Ech"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void press(bool validate);
    QString m_chosen;
    bool m_hasChoice = false;
};

} // namespace fo::core
