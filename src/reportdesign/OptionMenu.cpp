// Items of the user's Option menu and their execution.
#include "reportdesign/OptionMenu.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/RuntimeError.h"

#include <QProcess>

namespace fo::reportdesign {

std::vector<OptionMenuItem> OptionMenu::read(dao::Database& company)
{
    std::vector<OptionMenuItem> items;
    try {
        if (!company.tableNames().contains(QStringLiteral("OptionMenu"), Qt::CaseInsensitive))
            return items;
        auto rows = company.OpenRecordset(
            QStringLiteral("SELECT NumOrdre, NomOption, TypeOption, Action FROM OptionMenu ORDER BY NumOrdre"),
            dao::dbOpenSnapshot);
        for (; !rows->isEOF(); rows->MoveNext()) {
            OptionMenuItem item;
            item.order = rows->value(QStringLiteral("NumOrdre")).toString().toInt();
            item.name = rows->value(QStringLiteral("NomOption")).toString();
            item.type = rows->value(QStringLiteral("TypeOption")).toString().trimmed().toUpper();
            item.action = rows->value(QStringLiteral("Action")).toString();
            items.push_back(item);
        }
    } catch (const vb::RuntimeError&) {
        items.clear();
    }
    return items;
}

win::LaunchRequest OptionMenu::commandRequest(const QString& action, bool* ok)
{
    win::LaunchRequest request;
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

OptionMenu::Outcome OptionMenu::run(const OptionMenuItem& item, win::Launcher& launcher,
    const std::function<void(const QString&)>& runFreeReport, QString* error)
{
    if (item.type == QLatin1String("A")) {
        bool ok = false;
        const win::LaunchRequest request = commandRequest(item.action, &ok);
        if (!ok) {
            if (error)
                *error = QStringLiteral("La ligne de commande de l'option est vide.");
            return Outcome::NotStarted;
        }
        const win::LaunchResult result = launcher.launch(request);
        if (!result.started) {
            if (error)
                *error = result.error;
            return Outcome::NotStarted;
        }
        return Outcome::Started;
    }
    if (item.type == QLatin1String("L")) {
        if (runFreeReport)
            runFreeReport(item.action.trimmed());
        return Outcome::FreeReport;
    }
    return Outcome::Nothing;
}

} // namespace fo::reportdesign
