// The registry of menu handlers.
#include "app/startup/ui/MenuOptions.h"

namespace fo::app {

// One registry for the whole program, created on first use; clear() empties it without destroying
// it.
MenuOptions& MenuOptions::instance()
{
    static MenuOptions options;
    return options;
}

// Registering the same item or option number again replaces the earlier handler.
void MenuOptions::setItem(const MenuRef& item, Handler handler)
{
    m_items[item] = std::move(handler);
}

void MenuOptions::setOption(int number, Handler handler)
{
    m_options[number] = std::move(handler);
}

void MenuOptions::setListOpener(std::function<bool(const QString&)> opener)
{
    m_listOpener = std::move(opener);
}

// An unknown item gives an empty Handler, which must be tested before it is called.
MenuOptions::Handler MenuOptions::item(const MenuRef& item) const
{
    const auto it = m_items.find(item);
    return it == m_items.end() ? Handler() : it->second;
}

MenuOptions::Handler MenuOptions::option(int number) const
{
    const auto it = m_options.find(number);
    return it == m_options.end() ? Handler() : it->second;
}

// False when no opener is set or when the opener declines the list type.
bool MenuOptions::openList(const QString& listType) const
{
    return m_listOpener && m_listOpener(listType);
}

// Access-key ampersands are removed and the text is trimmed, so "&Factures " becomes « Factures »
// in the message.
QString MenuOptions::laterVersionText(const QString& what)
{
    QString text = what;
    text.remove(QLatin1Char('&'));
    return QStringLiteral("« ") + text.trimmed()
        + QStringLiteral(" » : cette option arrive avec une version ultérieure du logiciel.");
}

// Empties every handler and the list opener, so afterwards item() and option() give empty handlers
// and openList gives false.
void MenuOptions::clear()
{
    m_items.clear();
    m_options.clear();
    m_listOpener = nullptr;
}

} // namespace fo::app
