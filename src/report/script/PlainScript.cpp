// Line-by-line page statements.
#include "report/script/PlainScript.h"

#include "core/errors/ErrorServices.h"
#include "report/engine/ReportEngine.h"

#include <QRegularExpression>

namespace fo::report {

namespace {

// Trims the text, then drops one pair of surrounding double quotes, but only when both ends carry
// one. A lone `"` is kept because its size is below 2. Example: ` "Entete" ` gives `Entete`.
QString unquoted(QString text)
{
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

} // namespace

// Returns true when the run stops early: an unrecognised keyword, or the engine stopped or
// cancelled after a statement. Returns false once every line has run.
bool PlainScript::run(ReportEngine& engine, const QString& script)
{
    // CRLF, LF and CR each end a line, so the number in the error message matches the line the
    // user sees in any editor.
    const QStringList lines = script.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    int number = 0;
    for (const QString& raw : lines) {
        ++number;
        const QString line = raw.trimmed();
        // Empty lines and lines starting with an apostrophe are skipped, but they still advance
        // the line number.
        if (line.isEmpty() || line.startsWith(QLatin1Char('\'')))
            continue;
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        // The keyword is the text up to the first blank, matched without regard to case. The rest
        // is the argument text, trimmed.
        const QString keyword = (blank < 0 ? line : line.left(blank)).toUpper();
        const QString rest = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
        if (keyword == QLatin1String("IMPRIMER"))
            engine.PrintBlock(unquoted(rest));
        else if (keyword == QLatin1String("EJECTEPAGE"))
            engine.EjectPage(rest.compare(QLatin1String("VRAI"), Qt::CaseInsensitive) == 0);
        else if (keyword == QLatin1String("PAGEDEF"))
            engine.SetPageHeader(unquoted(rest));
        else if (keyword == QLatin1String("MODIFBLOC")) {
            // The last comma separates the block name from its options, so a block name may hold
            // commas but the options may not.
            const qsizetype comma = rest.lastIndexOf(QLatin1Char(','));
            engine.ModifyBlock(unquoted(rest.left(comma)), unquoted(rest.mid(comma + 1)));
        } else if (keyword == QLatin1String("SELECTIMPRIMANTE"))
            engine.SwitchPrinter(unquoted(rest));
        else {
            core::errorServices().ShowMessage(
                QStringLiteral("!#Instruction non reconnue ligne %1 :@").arg(number) + line,
                QStringLiteral("Erreur de script"));
            return true;
        }
        // The check runs after each statement, so a cancel takes effect before the next line.
        if (engine.stopped() || engine.PrintCancelled())
            return true;
    }
    return false;
}

} // namespace fo::report
