// "Liste des champs": the columns a user picks to add to the grid or to its complement window.
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <optional>

class QListWidget;

namespace fo::forms {
class StdBout;
}

namespace fo::grid {

class FrmListeChampsScroll : public QWidget {
    Q_OBJECT
public:
    explicit FrmListeChampsScroll(QWidget* parent = nullptr);

    // Fills the list, shows the window over 'host' and waits; the selected rows in list order,
    // nullopt when the window was not validated.
    std::optional<QList<int>> choose(QWidget* host, const QStringList& titles);

    QListWidget* lstChamps = nullptr;
    fo::forms::StdBout* bouton0 = nullptr; // "&Valider;F2"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void valider();
    void cancel();
    bool m_tag = false;
};

} // namespace fo::grid
