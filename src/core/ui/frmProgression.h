// The progress window of a long task: percentage, item, remaining time, "&Interrompre;Ech".
#pragma once

#include "core/windows/ProgressEstimate.h"

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;

namespace fo::forms {
class StdBout;
}

namespace fo::core {

class frmProgression : public QWidget {
    Q_OBJECT
public:
    explicit frmProgression(QWidget* parent = nullptr);

    // Seconds on a steady clock; tests set their own.
    void setClock(std::function<double()> seconds) { m_clock = std::move(seconds); }

    // Opens the window the first time (not modal, over the active window), or re-arms it.
    void SetProgress(const QString& title, int total, int current, const QString& heading = {},
                     const QString& item = {}, bool remainingTime = true);
    // False when the user interrupted (the window is then unloaded).
    bool DoProgress(int current, const QString& item = {}, const QString& heading = {});
    // Unloads the window / hides it and releases its window entry.
    void FinProgress();
    void FinProgress_Hide();

    bool isOpen() const { return m_open; }
    int percent() const;
    QString remainingText() const;
    bool remainingVisible() const;

    QProgressBar* Progress = nullptr;
    QLabel* PanelTitre = nullptr;
    QLabel* NomFic = nullptr;
    QLabel* TexteDefaut = nullptr;
    QLabel* TimeRest = nullptr;
    fo::forms::StdBout* Bouton = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double now() const;
    bool askInterrupt();

    std::function<double()> m_clock;
    ProgressEstimate m_estimate;
    QString m_title;
    bool m_open = false;
    bool m_unloading = false;
    bool m_cancelAsked = false;
    bool m_hourglass = false;
};

} // namespace fo::core
