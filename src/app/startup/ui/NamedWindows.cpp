// Opening windows by name.
#include "app/startup/ui/NamedWindows.h"

#include "app/rights/Rights.h"
#include "app/rights/RightsMap.h"

#include "core/ui/WindowManager.h"
#include "core/ui/WindowHost.h"

namespace fo::app {

NamedWindowRegistry& NamedWindowRegistry::instance()
{
    // Created on the first call and shared by every caller afterwards.
    static NamedWindowRegistry registry;
    return registry;
}

// Names are stored in upper case, so add("journal") followed by add("Journal") leaves one entry
// "JOURNAL". A name already present keeps its place in names() and only has its factory and
// parameters replaced; a new name goes to the end.
void NamedWindowRegistry::add(const QString& name, Factory factory, const QStringList& parameters)
{
    const QString key = name.toUpper();
    for (Entry& e : m_entries) {
        if (e.name == key) {
            e = { key, std::move(factory), parameters };
            return;
        }
    }
    m_entries.push_back({ key, std::move(factory), parameters });
}

const NamedWindowRegistry::Entry* NamedWindowRegistry::entry(const QString& name) const
{
    const QString key = name.toUpper();
    for (const Entry& e : m_entries)
        if (e.name == key)
            return &e;
    return nullptr;
}

// The factory is moved out before the entry is erased, so the caller can keep it or register it
// again; an unknown name gives an empty Factory.
NamedWindowRegistry::Factory NamedWindowRegistry::remove(const QString& name)
{
    const QString key = name.toUpper();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->name == key) {
            Factory factory = std::move(it->factory);
            m_entries.erase(it);
            return factory;
        }
    }
    return {};
}

QStringList NamedWindowRegistry::names() const
{
    QStringList names;
    for (const Entry& e : m_entries)
        names << e.name;
    return names;
}

bool NamedWindowRegistry::contains(const QString& name) const
{
    return entry(name) != nullptr;
}

QStringList NamedWindowRegistry::parameters(const QString& name) const
{
    const Entry* e = entry(name);
    return e ? e->parameters : QStringList();
}

// An empty request matches any copy, even one that is not a NamedWindow. Otherwise each requested
// parameter must read back equal, and parameters not requested are not compared: {"TypeTiers":"C"}
// matches a copy whose TypeTiers is C, whatever its other values.
bool NamedWindowRegistry::sameParameters(QWidget* window, const WindowParameters& parameters)
{
    if (parameters.isEmpty())
        return true;
    auto* named = dynamic_cast<NamedWindow*>(window);
    if (!named)
        return false;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        if (named->parameter(it.key()) != it.value())
            return false;
    return true;
}

QWidget* NamedWindowRegistry::findOpen(const QString& name, const WindowParameters& parameters) const
{
    const QString key = name.toUpper();
    // A copy whose window has been destroyed has a null QPointer and is skipped.
    for (const Copy& copy : m_copies)
        if (copy.window && copy.name == key && sameParameters(copy.window, parameters))
            return copy.window;
    return nullptr;
}

QWidget* NamedWindowRegistry::open(QWidget* opener, const QString& name, const WindowParameters& parameters)
{
    const Entry* e = entry(name);
    if (!e)
        return nullptr;
    // Parameter names are matched against the registration case-insensitively. A single unknown
    // name refuses the whole open before any right is checked or any window is created.
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        if (!e->parameters.contains(it.key(), Qt::CaseInsensitive))
            return nullptr;
    // Met before a loaded copy is brought back too: the right may have gone since it was loaded.
    // A window the map does not know opens for nobody.
    const std::optional<int> right = RightsMap::namedWindowRight(name, parameters);
    if (!right || (*right != RightsMap::FreeWindow && !CheckRightGranted(*right)))
        return nullptr;
    if (QWidget* open = findOpen(name, parameters)) {
        open->show();
        core::bringWindowForward(open);
        return open;
    }
    QWidget* window = e->factory();
    if (!window)
        return nullptr;
    if (!parameters.isEmpty()) {
        // A window without NamedWindow cannot take parameters, so it is deleted and nothing opens.
        auto* named = dynamic_cast<NamedWindow*>(window);
        if (!named) {
            delete window;
            return nullptr;
        }
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            named->setParameter(it.key(), it.value());
    }
    // Records of destroyed windows are dropped here, before the new copy is recorded, so the list
    // does not keep growing with closed windows.
    std::erase_if(m_copies, [](const Copy& c) { return !c.window; });
    m_copies.push_back({ e->name, window });
    // The guard shows whether the window still exists after OpenWindow. On refusal, a window that
    // is still hidden is deleted later, and one already shown is left alone. The returned guard
    // becomes nullptr if the window was destroyed meanwhile.
    QPointer<QWidget> guard(window);
    if (!core::OpenWindow(opener, window)) {
        if (guard && !guard->isVisible())
            guard->deleteLater();
        return nullptr;
    }
    return guard;
}

// Only the records go: windows that are already open are neither closed nor deleted.
void NamedWindowRegistry::clear()
{
    m_entries.clear();
    m_copies.clear();
}

} // namespace fo::app
