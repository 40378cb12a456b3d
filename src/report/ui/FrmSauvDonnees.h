// The save window of a criteria set: its description, and whether to create or rename.
#pragma once

#include <QWidget>

namespace fo::forms {
class StdBout;
class StdSais;
}

namespace fo::report {

class FrmSauvDonnees : public QWidget {
    Q_OBJECT
public:
    explicit FrmSauvDonnees(QWidget* parent = nullptr);

    // Shows the window modally with the current name; the answer is 0 (nothing), 1 (save under
    // name()) or 2 (rename the current set to name()).
    int Execute(const QString& reportType, const QString& currentName);
    QString name() const { return m_name; }

    fo::forms::StdSais* Saisie = nullptr;
    fo::forms::StdBout* btnValider = nullptr;
    fo::forms::StdBout* btnQuitter = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void valider();
    QString m_current;
    QString m_name;
    int m_answer = 0;
};

} // namespace fo::report
