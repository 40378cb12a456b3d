// The script editor's rules.
#include "reportdesign/ScriptText.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"
#include "report/layouts/EditionParam.h"
#include "report/layouts/LayoutData.h"
#include "report/script/ScriptInterpreter.h"
#include "reportdesign/StandardFiles.h"

#include <QFileInfo>

namespace fo::reportdesign {

namespace {

bool isLineEnd(QChar c)
{
    // The paragraph separator counts as a line end as well, the same character that `FromEditor`
    // turns into a newline.
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::ParagraphSeparator;
}

QString originTag(const QString& script)
{
    return report::ScriptInterpreter::FindScriptOriginTag(script, true);
}

bool sameTag(const QString& a, const QString& b)
{
    // An empty tag never matches, so two scripts that both lack an origin tag are not treated as
    // the same clause.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool ScriptText::InsideQuotes(const QString& text, int caret)
{
    // The caret is clamped to the text. Quotes are then counted back to the start of the caret's
    // line, and an odd count means the caret is inside a string. For example, `a "b` before the
    // caret holds one quote, so the caret is inside.
    caret = qBound(0, caret, int(text.size()));
    int quotes = 0;
    for (int i = caret - 1; i >= 0 && !isLineEnd(text[i]); --i)
        if (text[i] == QLatin1Char('"'))
            ++quotes;
    return quotes % 2 != 0;
}

QChar ScriptText::TypedAsterisk(const QString& text, int caret)
{
    return InsideQuotes(text, caret) ? QLatin1Char('*') : Times;
}

QString ScriptText::PastedText(const QString& text, int caret, const QString& pasted)
{
    // The quote state starts from the caret and is followed through the pasted text: a line end
    // resets it and each quote toggles it. Pasting `2*3 "a*b"` outside quotes changes only the
    // first asterisk.
    bool inside = InsideQuotes(text, caret);
    QString result = pasted;
    for (QChar& c : result) {
        if (isLineEnd(c))
            inside = false;
        else if (c == QLatin1Char('"'))
            inside = !inside;
        else if (c == QLatin1Char('*') && !inside)
            c = Times;
    }
    return result;
}

QString ScriptText::ToEditor(const QString& script)
{
    QString text = script;
    // Pairs are replaced before lone carriage returns, so a CRLF becomes one newline rather than
    // two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString ScriptText::FromEditor(const QString& edited)
{
    QString text = edited;
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // All line ends are first made into a single newline, and each newline then becomes CRLF, so
    // no line end is doubled.
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

QString ScriptText::ScriptClauseOrigine(
    const QString& txt, const QString& typParam, const QString& scriptDef, const QString& referenceDatabase)
{
    const QString tag = originTag(txt);
    if (tag.isEmpty())
        return {};
    // The given definition is checked first, and when it carries the same tag no database is
    // opened.
    if (sameTag(originTag(scriptDef), tag))
        return scriptDef;
    if (referenceDatabase.isEmpty() || !QFileInfo::exists(referenceDatabase))
        return {};
    std::shared_ptr<dao::Database> db;
    QString found;
    try {
        db = dao::DBEngine::instance().Workspaces(0).OpenDatabase(referenceDatabase, false, true);
        auto rs = db->OpenRecordset(QStringLiteral("Param"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("TypNum"));
        // Seeking ">=" with the smallest 16-bit number lands on the type's first row in index
        // order. The loop then stops at the first row of another type.
        rs->Seek(QStringLiteral(">="), { vb::Variant(typParam.toUpper()), vb::Variant(qint16(-32768)) });
        while (!rs->NoMatch() && !rs->isEOF()
            && rs->value(QStringLiteral("TypParam")).toString().compare(typParam, Qt::CaseInsensitive) == 0) {
            int version = 0;
            const QByteArray data = report::EditionParamStore::dataOf(*rs, &version);
            report::EditionLayout layout;
            // A damaged set is passed over: another one of the type may hold the clause.
            if (report::LayoutData::read(data, version, layout).isEmpty()
                && sameTag(originTag(layout.script), tag)) {
                found = layout.script;
                break;
            }
            rs->MoveNext();
        }
        rs->Close();
    } catch (const vb::RuntimeError&) {
        // Any engine error gives an empty result, and the database is still closed below.
        found.clear();
    }
    if (db)
        db->Close();
    return found;
}

QString ScriptText::ReferenceParamDatabase()
{
    return StandardFile(QStringLiteral("PrmEdt.mdb"));
}

} // namespace fo::reportdesign
