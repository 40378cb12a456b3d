// Runs a step of the test at the first paint of a list's page: before the list's queued store of
// its view, as a user's key already waiting would.
#pragma once

#include "lists/ui/frmQELListe.h"

#include <QApplication>
#include <QEvent>
#include <functional>

namespace liststest {

class FirstScreenWatch : public QObject {
public:
    explicit FirstScreenWatch(std::function<void()> atFirstScreen)
        : m_atFirstScreen(std::move(atFirstScreen))
    {
        qApp->installEventFilter(this);
    }
    ~FirstScreenWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* list = watched->parent() ? qobject_cast<fo::lists::frmQELListe*>(watched->parent()) : nullptr;
        if (!m_seen && list && event->type() == QEvent::Paint && watched->objectName() == QLatin1String("pic")
            && !list->page().isNull()) {
            m_seen = true;
            m_atFirstScreen();
        }
        return false;
    }

private:
    std::function<void()> m_atFirstScreen;
    bool m_seen = false;
};

} // namespace liststest
