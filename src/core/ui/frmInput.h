// The one-line input box "Saisie": a label, a text and "&Valider" / "&Annuler".
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace fo::forms {
class StdBout;
}

namespace fo::core {

class frmInput : public QWidget {
    Q_OBJECT
public:
    explicit frmInput(QWidget* parent = nullptr);

    // Shows the window modally; the caller then reads tag() and text() and deletes the window.
    // Without videAutorise a blank text is refused with "!#La saisie est obligatoire.".
    void Saisie(const QString& label, const QString& initial, const QString& title, bool videAutorise = true,
                int helpContext = 0);

    // "True" after a validation, "False" otherwise.
    QString tag() const { return m_validated ? QStringLiteral("True") : QStringLiteral("False"); }
    bool validated() const { return m_validated; }
    QString text() const;

    // A file name is asked: a browse button beside the text offers the chooser, which gets the
    // text typed so far and gives the chosen name (empty: nothing chosen).
    using Browser = std::function<QString(QWidget* parent, const QString& current)>;
    void setBrowser(Browser browse);

    QLabel* lbl = nullptr;
    QLineEdit* txt = nullptr;
    fo::forms::StdBout* btnValider = nullptr; // Bouton(1)
    fo::forms::StdBout* btnAnnuler = nullptr; // Bouton(0)
    QPushButton* btnParcourir = nullptr; // shown with a browser only

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void valider();
    bool m_validated = false;
    bool m_emptyAllowed = true;
    int m_helpContext = 0;
    Browser m_browse;
};

} // namespace fo::core
