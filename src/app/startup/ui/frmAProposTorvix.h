// The about window: the program's name, version, notices and the current user.
#pragma once

#include <QWidget>

class QLabel;

namespace fo::forms {
class StdBout;
}

namespace fo::app {

class frmAProposTorvix : public QWidget {
    Q_OBJECT
public:
    explicit frmAProposTorvix(QWidget* parent = nullptr);

    // Closes the start-up splash if still shown, fills the labels, centres the window, beeps.
    void Load();

    QLabel* LabelApplicationName = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelLoi = nullptr;
    QLabel* LabelCopyRight = nullptr;
    QLabel* LabelUtilisateur = nullptr;
    fo::forms::StdBout* Bouton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// Opens it modally over the main window; returns when it is closed.
void ShowAboutWindow(QWidget* opener);

} // namespace fo::app
