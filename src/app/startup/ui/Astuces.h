// The tip-of-the-day window: one tip at a time, the next on request, the start-up choice.
#pragma once

#include "app/startup/TipsOfTheDay.h"

#include <QWidget>

namespace fo::forms {
class StdBout;
class StdCoche;
class StdLabel;
} // namespace fo::forms

namespace fo::app {

class Astuces : public QWidget {
    Q_OBJECT
public:
    // The tips already opened (TipsOfTheDay::Open succeeded).
    explicit Astuces(TipsOfTheDay tips, QWidget* parent = nullptr);

    const TipsOfTheDay& tips() const { return m_tips; }

    fo::forms::StdLabel* TexteTips = nullptr;
    fo::forms::StdCoche* Coche = nullptr;
    fo::forms::StdBout* Bouton[2] = {}; // "&Suivante;F2", "&Fermer;Ech"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTip();
    void suivante();
    void fermer();
    void saveOnce();

    TipsOfTheDay m_tips;
    bool m_saved = false;
};

// Shows the station's tip modally over the owner; with 'startup', nothing when the station chose
// not to see tips at start-up. Nothing either without a tips file or with an empty one.
void ShowTipOfTheDay(QWidget* owner, bool startup);

} // namespace fo::app
