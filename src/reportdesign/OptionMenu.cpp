// Entries of the user's Option menu: reading, saving, editing and running them.
#include "reportdesign/OptionMenu.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"

#include <QProcess>

namespace fo::reportdesign {

std::vector<OptionMenuItem> OptionMenu::read(dao::Database& company)
{
    std::vector<OptionMenuItem> items;
    try {
        // A missing table reads as an empty menu rather than as an error.
        if (!company.tableExists(tableName()))
            return items;
        auto rows = company.OpenRecordset(
            QStringLiteral(
                "SELECT NumOrdre, NomOption, TypeOption, Action FROM OptionMenu ORDER BY NumOrdre"),
            dao::dbOpenSnapshot);
        for (; !rows->isEOF(); rows->MoveNext()) {
            OptionMenuItem item;
            item.order = rows->value(QStringLiteral("NumOrdre")).toString().toInt();
            item.name = rows->value(QStringLiteral("NomOption")).toString();
            // The type is trimmed and upper-cased so that analyse can compare it with single
            // capital letters.
            item.type = rows->value(QStringLiteral("TypeOption")).toString().trimmed().toUpper();
            item.action = rows->value(QStringLiteral("Action")).toString();
            items.push_back(item);
        }
    } catch (const vb::RuntimeError&) {
        // Any error discards rows already read, so a failure looks the same as an empty menu.
        items.clear();
    }
    return items;
}

QString OptionMenu::save(dao::Database& company, const std::vector<OptionMenuItem>& entries)
{
    dao::Workspace& ws = company.workspace();
    try {
        // If no transaction can be started, nothing is touched and the error text is returned.
        ws.BeginTrans();
    } catch (const vb::RuntimeError& error) {
        return error.description();
    }
    try {
        // Every row is deleted and rewritten, so NumOrdre is renumbered from 0 in list order. A
        // rollback on any later error restores the deleted rows.
        company.Execute(QStringLiteral("Delete * from ") + tableName(), dao::dbFailOnError);
        auto rows = company.OpenRecordset(tableName(), dao::dbOpenTable);
        for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
            const OptionMenuItem& entry = entries[i];
            rows->AddNew();
            rows->setValue(QStringLiteral("NumOrdre"), vb::Variant(int16_t(i)));
            rows->setValue(QStringLiteral("NomOption"),
                entry.separator() ? QStringLiteral("-") : entry.name.left(NameLength));
            rows->setValue(QStringLiteral("TypeOption"), entry.type);
            rows->setValue(QStringLiteral("Action"), entry.separator() ? QString() : entry.action);
            rows->Update();
        }
        rows->Close();
        ws.CommitTrans();
    } catch (const vb::RuntimeError& error) {
        ws.Rollback();
        return error.description();
    }
    return {};
}

win::LaunchRequest OptionMenu::commandRequest(const QString& action, bool* ok)
{
    win::LaunchRequest request;
    // splitCommand honours quotes, so app "two words" gives program app with the single argument
    // "two words". A blank action yields no words and ok false.
    const QStringList words = QProcess::splitCommand(action.trimmed());
    if (ok)
        *ok = !words.isEmpty();
    if (words.isEmpty())
        return request;
    request.program = words.first();
    request.arguments = words.mid(1);
    request.wait = false;
    return request;
}

QString OptionMenu::reportTypeOf(const QString& type)
{
    if (type == QLatin1String("L"))
        return QStringLiteral("LIBRE");
    if (type == QLatin1String("E"))
        return QStringLiteral("LIBREET");
    // Any other type gives an empty string, which analyse takes to mean that the entry is not a
    // report.
    return {};
}

QString OptionMenu::invalidCommandText(const QString& commandLine)
{
    return QStringLiteral("!#La ligne de commande est invalide.@") + commandLine
        + QStringLiteral("@Veuillez redéfinir le lien,@ou bien contactez votre distributeur.");
}

bool OptionMenu::analyse(const QString& tag, OptionMenuHost& host)
{
    // The tag is the type, then '#', then the action, split at the first '#'. With no '#', the
    // whole tag is the type and the action is empty.
    const int mark = tag.indexOf(QLatin1Char('#'));
    const QString type = (mark < 0 ? tag : tag.left(mark)).trimmed().toUpper();
    const QString action = mark < 0 ? QString() : tag.mid(mark + 1);
    if (type == QLatin1String("A")) {
        if (!host.optionRightGranted())
            return false;
        const auto running = m_started.constFind(action);
        // The same action text, started earlier with a positive process id and still running, is
        // not launched again. The key is the exact text, so spacing differences count as different
        // commands.
        if (running != m_started.constEnd() && running.value() > 0 && host.running(running.value()))
            return true;
        bool ok = false;
        const win::LaunchRequest request = commandRequest(action, &ok);
        const win::LaunchResult result = ok ? host.launcher().launch(request) : win::LaunchResult {};
        if (!result.started) {
            host.showMessage(invalidCommandText(action), QStringLiteral("Attention"));
            return false;
        }
        m_started.insert(action, result.processId);
        return true;
    }
    const QString reportType = reportTypeOf(type);
    if (!reportType.isEmpty()) {
        bool ok = false;
        // A report needs a positive number, for example "L#12" opens LIBRE number 12.
        const int number = action.trimmed().toInt(&ok);
        if (!ok || number <= 0) {
            host.showMessage(QStringLiteral("!#Ce paramétrage n'existe pas.@"), QStringLiteral("Attention"));
            return false;
        }
        return host.openFreeReport(reportType, number);
    }
    return false;
}

void OptionMenuList::setCurrent(int index)
{
    // An out-of-range index leaves the current entry as it was, unless the list is empty, in which
    // case it becomes -1.
    m_current = (index >= 0 && index < count()) ? index : (m_entries.empty() ? -1 : m_current);
}

bool OptionMenuList::add(
    int index, const QString& title, const QString& type, const QString& action, QString* refusal)
{
    if (count() >= OptionMenu::MaxEntries) {
        if (refusal)
            *refusal = fullText();
        return false;
    }
    OptionMenuItem item;
    item.type = type.trimmed().toUpper();
    item.name = item.separator() ? separatorTitle() : title;
    item.action = action;
    // Clamped so that an index past the end appends; with 3 entries, index 99 inserts at 3. The
    // new entry becomes current.
    index = qBound(0, index, count());
    m_entries.insert(m_entries.begin() + index, item);
    m_current = index;
    return true;
}

bool OptionMenuList::removeCurrent()
{
    if (m_current < 0 || m_current >= count())
        return false;
    m_entries.erase(m_entries.begin() + m_current);
    // The current index then points to the entry that followed the removed one, or to the new last
    // entry. Removing the only entry gives -1.
    if (m_current >= count())
        m_current = count() - 1;
    return true;
}

bool OptionMenuList::moveCurrent(int step)
{
    const int target = m_current + step;
    // The move is refused when it would leave the list, for example step -1 on the first entry;
    // otherwise the current index follows the moved entry.
    if (m_current < 0 || target < 0 || target >= count())
        return false;
    std::swap(m_entries[m_current], m_entries[target]);
    m_current = target;
    return true;
}

void OptionMenuList::replaceCurrent(const OptionMenuItem& item)
{
    if (m_current < 0 || m_current >= count())
        return;
    // The entry is copied so that the caller's item keeps its name when a separator title is
    // forced on it.
    OptionMenuItem copy = item;
    if (copy.separator())
        copy.name = separatorTitle();
    m_entries[m_current] = copy;
}

void OptionMenuList::clear()
{
    m_entries.clear();
    m_current = -1;
}

} // namespace fo::reportdesign
