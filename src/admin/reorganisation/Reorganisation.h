// The reorganisation of the open company's databases, as the main window and the loading start it.
#pragma once
#include <functional>

namespace fo::admin {

// The reorganisation window (frmUtiReorg) runs it when it exists; until then, or with no company
// open, there is nothing to reorganise and the call returns at once. Callers then wait for
// "FrmUtiReorg" to close, which holds at once as well.
class Reorganisation {
public:
    void setRunner(std::function<void(bool force, bool icon)> run) { m_run = std::move(run); }
    void Run(bool force, bool icon) const
    {
        if (m_run)
            m_run(force, icon);
    }

private:
    std::function<void(bool, bool)> m_run;
};

Reorganisation& reorganisation();

} // namespace fo::admin
