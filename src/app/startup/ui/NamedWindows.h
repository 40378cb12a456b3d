// Windows of higher subsystems that the main window opens by name, their parameters set by name.
#pragma once

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

namespace fo::app {

// Parameter name to value ("TypeTiers" -> "C").
using WindowParameters = QMap<QString, QString>;

// A window opened by name reads its parameters through this before it is shown.
class NamedWindow {
public:
    virtual ~NamedWindow() = default;
    // Unknown names are ignored (the window keeps its default).
    virtual void setParameter(const QString& name, const QString& value) = 0;
    virtual QString parameter(const QString& name) const = 0;
};

class NamedWindowRegistry {
public:
    using Factory = std::function<QWidget*()>;

    static NamedWindowRegistry& instance();

    // The subsystem owning the window registers it; names compare in upper case. A window with
    // parameters must implement NamedWindow.
    void add(const QString& name, Factory factory, const QStringList& parameters = {});
    bool contains(const QString& name) const;
    // Every registered name, in upper case.
    QStringList names() const;
    // The registration of that name, and the factory it had (none when not registered).
    Factory remove(const QString& name);
    QStringList parameters(const QString& name) const;

    // A loaded copy of that name with the same parameters, else nullptr.
    QWidget* findOpen(const QString& name, const WindowParameters& parameters = {}) const;
    // Brings a loaded copy with the same parameters forward; otherwise creates a copy, sets its
    // parameters and opens it through the window manager. nullptr for an unknown name, a
    // parameter the window does not take, a right of the rights map the user lacks (the refusal
    // shown), or a window the manager refused.
    QWidget* open(QWidget* opener, const QString& name, const WindowParameters& parameters = {});

    // Forgets every registration and copy (tests).
    void clear();

private:
    struct Entry {
        QString name; // upper case
        Factory factory;
        QStringList parameters;
    };
    struct Copy {
        QString name; // upper case
        QPointer<QWidget> window;
    };
    const Entry* entry(const QString& name) const;
    static bool sameParameters(QWidget* window, const WindowParameters& parameters);

    std::vector<Entry> m_entries;
    std::vector<Copy> m_copies;
};

} // namespace fo::app
