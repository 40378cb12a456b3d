// The list window's services, filled at start-up.
#include "ListWindowProtocol.h"

#include <QHash>

namespace fo::core {

// Holds process-wide registries built on first use. One holds the list-window services; the other
// is a table of list definitions keyed by upper-cased code, so every lookup ignores case.
ListWindowServices& listWindowServices()
{
    static ListWindowServices services;
    return services;
}

namespace {

QHash<QString, ListDefinition>& definitions()
{
    static QHash<QString, ListDefinition> map;
    return map;
}

} // namespace

void RegisterListDefinition(const QString& code, ListDefinition definition)
{
    // A second registration of the same code replaces the first.
    definitions().insert(code.toUpper(), std::move(definition));
}

bool HasListDefinition(const QString& code)
{
    return definitions().contains(code.toUpper());
}

bool ListDefinitionOf(const QString& code, DefListe& list)
{
    auto it = definitions().constFind(code.toUpper());
    // An empty function counts as unregistered and leaves list untouched. Otherwise the factory
    // runs on every call and yields a fresh record.
    if (it == definitions().constEnd() || !*it)
        return false;
    list = (*it)();
    if (list.TypeVue.isEmpty())
        list.TypeVue = code.toUpper();
    return true;
}

void ClearListDefinitions()
{
    definitions().clear();
}

} // namespace fo::core
