// The table chooser of the export window: one company table, written into the export window's
// table field.
#pragma once

#include <QWidget>
#include <functional>

class QListWidget;

namespace fo::forms {
class StdBout;
}

namespace fo::admin {

class FrmTables : public QWidget {
    Q_OBJECT
public:
    explicit FrmTables(QWidget* parent = nullptr);

    // Fills the list with the exportable tables of the open company.
    void LitTables();
    // Fills the list with other entries (the export definitions, for the name's lookup).
    void setEntries(const QStringList& entries, const QString& caption);
    // Makes the entry of that text current (the first one when none matches).
    void select(const QString& text);
    // Where the chosen entry goes.
    void setTarget(std::function<void(const QString&)> target) { m_target = std::move(target); }

    void Valider();
    void Abandonner();

    QListWidget* Liste = nullptr;
    fo::forms::StdBout* Bouton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::function<void(const QString&)> m_target;
};

} // namespace fo::admin
