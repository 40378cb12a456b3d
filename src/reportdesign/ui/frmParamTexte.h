// The script editor "Texte": a report script or a formula, "*" entered as "×" outside quoted
// strings, and "&Origine" to take back the standard wording of a changed script clause.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

namespace fo::forms {
class StdBout;
}

namespace fo::reportdesign {

// The text box: a typed or pasted "*" outside quotes becomes "×".
class ScriptTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ScriptTextEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};

class frmParamTexte : public QWidget {
    Q_OBJECT
public:
    explicit frmParamTexte(QWidget* parent = nullptr);
    ~frmParamTexte() override;

    void setTypParam(const QString& type) { m_typParam = type; }
    void setScriptDef(const QString& script) { m_scriptDef = script; }
    // The edited text with CR LF line ends.
    void setText(const QString& text);
    QString text() const;

    // "0" while open, then the index of the button pressed: "1" validated, "0" cancelled.
    QString tag() const { return m_tag; }

    // The standard clause of the script's origin tag; "" when none is found.
    QString ScriptClauseOrigine(const QString& txt) const;

    ScriptTextEdit* txt = nullptr;
    fo::forms::StdBout* btnValider = nullptr; // Bouton(1) "&Valider;F2"
    fo::forms::StdBout* btnAnnuler = nullptr; // Bouton(0) "&Annuler;Ech"
    fo::forms::StdBout* btnOrigine = nullptr; // Bouton(2) "&Origine;F3"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void press(int index);
    void origine();

    QString m_typParam;
    QString m_scriptDef;
    QString m_tag = QStringLiteral("0");
};

// Edits text in the editor under caption; true when validated, text then holding the new text
// (CR LF line ends). originEnabled: the script carries an origin tag.
bool EditParamText(QWidget* parent, const QString& caption, QString& text, const QString& typParam,
    const QString& scriptDef, bool originEnabled);

} // namespace fo::reportdesign
