// What a record class holds of its entry window: the window deletes itself when closed, so the
// class keeps a guarded pointer rather than the window.
#pragma once

#include "business/RecordWindow.h"
#include "core/ui/WindowHost.h"

#include <QPointer>
#include <QWidget>

namespace fo::business {

// W is a QWidget with SetCls(RecordClass*) and AfficheDonnees(int).
template <typename W> class RecordWindowHandle final : public RecordWindow {
public:
    explicit RecordWindowHandle(W* window)
        : m_window(window)
    {
    }
    void SetCls(RecordClass* record) override
    {
        if (m_window)
            m_window->SetCls(record);
    }
    void AfficheDonnees(int mode) override
    {
        if (m_window)
            m_window->AfficheDonnees(mode);
    }
    bool isLoaded() const override { return m_window && m_window->isVisible(); }
    bool isActive() const override { return m_window && m_window->isActiveWindow(); }
    void bringToFront() override
    {
        if (m_window) {
            core::bringWindowForward(m_window);
        }
    }
    void close() override
    {
        if (m_window)
            m_window->close();
    }
    W* window() const { return m_window; }

private:
    QPointer<W> m_window;
};

} // namespace fo::business
