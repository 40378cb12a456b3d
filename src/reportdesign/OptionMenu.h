// The user's own Option menu: the entries of table OptionMenu, their editing list, their saving
// and what choosing one does.
#pragma once

#include "platform/win/Launcher.h"

#include <QMap>
#include <QString>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::reportdesign {

struct OptionMenuItem {
    int order = 0; // NumOrdre
    QString name; // NomOption, the menu caption
    QString
        type; // TypeOption: "A" outside program, "L" free report, "E" free report "LIBREET", "S" separator
    QString action; // Action: a command line, or a parameter-set number

    bool separator() const { return type == QLatin1String("S"); }
    bool freeReport() const { return type == QLatin1String("L") || type == QLatin1String("E"); }
    // What the menu entry carries: type, "#", action.
    QString tag() const { return type + QLatin1Char('#') + action; }
};

// What running an entry needs from the program.
class OptionMenuHost {
public:
    virtual ~OptionMenuHost() = default;
    virtual win::Launcher& launcher() = 0;
    // The right of the Option menu (49), checked before an outside program starts; shows the
    // refusal itself.
    virtual bool optionRightGranted() = 0;
    // Opens the free report window on the set; false when refused (right or task).
    virtual bool openFreeReport(const QString& reportType, int number) = 0;
    virtual void showMessage(const QString& text, const QString& title) = 0;
    // Whether a program started earlier still runs.
    virtual bool running(qint64 processId) = 0;
};

class OptionMenu {
public:
    static constexpr int MaxEntries = 10;
    static constexpr int NameLength = 30;
    // The menu the entries go to: the main window's "&Options".
    static constexpr int MainWindowOptions = 1006;
    // The right of the menu's entries and of the free report window.
    static constexpr int OptionRight = 49;
    // The exclusive task of the editing window.
    static constexpr int EditTask = 54;

    static QString tableName() { return QStringLiteral("OptionMenu"); }

    // Rows in NumOrdre order; none when the table is missing or unreadable.
    static std::vector<OptionMenuItem> read(dao::Database& company);
    // Replaces every row by the entries, in one transaction: on any failure the table is left
    // as it was and the French reason returned; "" when saved.
    static QString save(dao::Database& company, const std::vector<OptionMenuItem>& entries);

    // An outside program's command line split into the program and its arguments, its
    // double quotes grouping words; never handed to a shell. ok false when empty.
    static win::LaunchRequest commandRequest(const QString& action, bool* ok = nullptr);
    // The report type of a free report entry type ("L" or "E"), else "".
    static QString reportTypeOf(const QString& type);

    // Runs the entry of the tag (type "#" action): true when it was started.
    bool analyse(const QString& tag, OptionMenuHost& host);

    static QString invalidCommandText(const QString& commandLine);

private:
    // Programs started per command line, so that a second pick does not start another copy.
    QMap<QString, qint64> m_started;
};

// The entries being edited in the window: at most MaxEntries, with a current one.
class OptionMenuList {
public:
    static QString separatorTitle() { return QString(21, QLatin1Char('-')); }

    const std::vector<OptionMenuItem>& entries() const { return m_entries; }
    int current() const { return m_current; }
    void setCurrent(int index);
    int count() const { return static_cast<int>(m_entries.size()); }

    // Inserts at index (later ones move down) and makes it current; false, with the refusal in
    // *refusal, when the list is full.
    bool add(int index, const QString& title, const QString& type, const QString& action,
        QString* refusal = nullptr);
    bool removeCurrent();
    // Moves the current entry by -1 (up) or +1 (down); false at either end.
    bool moveCurrent(int step);
    void replaceCurrent(const OptionMenuItem& item);
    void clear();

    static QString fullText() { return QStringLiteral("!#Nombre maximun d'options atteint.@"); }
    static QString fullTitle() { return QStringLiteral("Ajout impossible"); }

private:
    std::vector<OptionMenuItem> m_entries;
    int m_current = -1;
};

} // namespace fo::reportdesign
