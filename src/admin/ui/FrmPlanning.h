// The weekly backup planning of the company: the method due on each weekday.
#pragma once

#include <QStringList>
#include <QWidget>
#include <optional>

class QComboBox;

namespace fo::forms {
class StdBout;
}

namespace fo::admin {

class FrmPlanning : public QWidget {
    Q_OBJECT
public:
    // The backup planning's right, asked at the opening and at each write.
    static constexpr int Right = 67;

    explicit FrmPlanning(QWidget* parent = nullptr);

    // Every non-empty weekday names an existing method.
    bool TestOk();
    void Valider();
    void Methode();

    QComboBox* saisie[7] = {};
    fo::forms::StdBout* Bouton[3] = {};

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void refill();
    int m_lastDay = -1;
    // The days as read when the window was filled (nullopt: no planning row yet).
    std::optional<QStringList> m_read;
};

} // namespace fo::admin
