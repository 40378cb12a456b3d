// The comment editor "Commentaires" and EditMemoText, which edits a comment in it.
#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace fo::forms {
class StdBout;
}

namespace fo::core {

class frmMemo : public QWidget {
    Q_OBJECT
public:
    explicit frmMemo(QWidget* parent = nullptr);

    bool validated() const { return m_validated; }

    QPlainTextEdit* txtMemo = nullptr;
    fo::forms::StdBout* btnValider = nullptr; // Bouton(1) "&Valider;F2"
    fo::forms::StdBout* btnAnnuler = nullptr; // Bouton(0) "&Annuler;Ech"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_validated = false;
};

// The edited text when validated, else the text given. Errors leave the text given.
QString EditMemoText(const QString& text, const QString& title);

} // namespace fo::core
