// Joined selects: tables named by a text, LEFT JOINs added along the database's relations.
#include "report/script/JoinedSelect.h"

#include "lists/ListQueryServices.h"
#include "lists/SqlText.h"
#include "platform/dao/Database.h"
#include "platform/dao/TableDef.h"

#include <QStringList>

namespace fo::report {

namespace {

// Names already starting with "[" are kept as they are. Others are trimmed and wrapped, so
// "Clients" becomes "[Clients]".
QString bracketed(const QString& name)
{
    const QString n = name.trimmed();
    return n.startsWith(QLatin1Char('[')) ? n : QLatin1Char('[') + n + QLatin1Char(']');
}

// Empty names are skipped, and so are duplicates compared ignoring case. The first spelling is
// kept.
void addName(QStringList& names, const QString& name)
{
    const QString b = bracketed(name);
    if (b == QLatin1String("[]"))
        return;
    for (const QString& n : names)
        if (n.compare(b, Qt::CaseInsensitive) == 0)
            return;
    names << b;
}

// Cuts out every sub-query: from the last "(" before its SELECT to the matching ")".
QString withoutSubQueries(QString text)
{
    // Each pass removes one sub-query until none is left. A SELECT with no "(" before it cuts the
    // text there. An unbalanced "(" cuts everything from it to the end. For example, "a + (SELECT
    // x FROM t) * 2" becomes "a +  * 2".
    while (true) {
        const QString upper = text.toUpper();
        qsizetype at = upper.indexOf(QLatin1String("(SELECT "));
        if (at < 0) {
            at = upper.indexOf(QLatin1String(" SELECT "));
            if (at < 0)
                return text;
            at += 1;
        }
        const qsizetype open = text.lastIndexOf(QLatin1Char('('), at);
        if (open < 0)
            return text.left(at);
        int depth = 0;
        qsizetype close = -1;
        for (qsizetype i = open; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('('))
                ++depth;
            else if (text[i] == QLatin1Char(')') && --depth == 0) {
                close = i;
                break;
            }
        }
        text = close < 0 ? text.left(open) : text.left(open) + text.mid(close + 1);
    }
}

QString joinedNames(const QStringList& names)
{
    // The names are joined by ";" with blanks on both sides, as in " [A];[B] ". Callers split on
    // ";" or search the text for a bracketed name.
    return QLatin1Char(' ') + names.join(QLatin1Char(';')) + QLatin1Char(' ');
}

QString qualified(const QString& table, const QString& field)
{
    return lists::QuoteFieldName(table, field);
}

} // namespace

QString ParseFromClause(const QString& input, bool fromClause)
{
    QStringList names;
    QString text = input;
    // In a FROM clause, the comma-separated tables before the first JOIN or join keyword are
    // taken, and so are the qualified names. In an expression, only the qualified names outside
    // sub-queries are taken.
    if (fromClause) {
        const QString upper = text.toUpper();
        qsizetype end = upper.indexOf(QLatin1String(" JOIN "));
        QString head = end < 0 ? text : text.left(end);
        const QString headUpper = head.toUpper();
        // Each keyword cuts the head at its first occurrence, ignoring case.
        for (const char* word : { " LEFT ", " INNER ", " RIGHT " }) {
            const qsizetype w = headUpper.indexOf(QLatin1String(word));
            if (w >= 0 && w < head.size())
                head = head.left(w);
        }
        for (QString item : head.split(QLatin1Char(','))) {
            item = item.trimmed();
            // The opening parentheses of nested joins are dropped, so "((Clients" becomes
            // "Clients".
            while (item.startsWith(QLatin1Char('(')))
                item = item.mid(1).trimmed();
            // "Table AS alias" or "Table alias": the table itself.
            if (!item.startsWith(QLatin1Char('['))) {
                const qsizetype blank = item.indexOf(QLatin1Char(' '));
                if (blank > 0)
                    item = item.left(blank);
            } else {
                const qsizetype close = item.indexOf(QLatin1Char(']'));
                if (close > 0)
                    item = item.left(close + 1);
            }
            if (!item.isEmpty())
                addName(names, item);
        }
    } else {
        text = withoutSubQueries(text);
    }
    // Qualified names: table "." field.
    bool inQuote = false;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuote) {
            if (c == quote)
                inQuote = false;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            inQuote = true;
            quote = c;
            continue;
        }
        if (c != QLatin1Char('.') || i == 0)
            continue;
        QString name;
        // For "[Ligne Facture].Qte", the name is "[Ligne Facture]".
        if (text[i - 1] == QLatin1Char(']')) {
            const qsizetype open = text.lastIndexOf(QLatin1Char('['), i - 1);
            if (open < 0)
                continue;
            name = text.mid(open, i - open);
        } else {
            // The walk back stops at a blank, "(", ",", "=", a tab or a line break. In
            // "x=Clients.Nom", the name is "Clients".
            qsizetype start = i;
            while (start > 0) {
                const QChar p = text[start - 1];
                if (p == QLatin1Char(' ') || p == QLatin1Char('(') || p == QLatin1Char(',') || p == QLatin1Char('=')
                    || p == QLatin1Char('\r') || p == QLatin1Char('\n') || p == QLatin1Char('\t'))
                    break;
                --start;
            }
            name = text.mid(start, i - start);
        }
        // A name starting with a digit is skipped, so "1.5" is not taken for a table.
        if (name.isEmpty() || name[0].isDigit() || name == QLatin1String("[]"))
            continue;
        // A comparison or a sign glued before the name is no part of it.
        while (!name.isEmpty() && QStringLiteral("<>+-*/&").contains(name[0]))
            name = name.mid(1);
        if (name.isEmpty() || name[0].isDigit())
            continue;
        addName(names, name);
    }
    return joinedNames(names);
}

// Each table named in the expression that the FROM text lacks gets a LEFT JOIN, with from edited
// in place. The result is empty on success. On the first table that cannot be linked, it is a
// French message, and from keeps the joins added so far.
QString BuildJoinedSelect(const QString& expression, QString& from, dao::Database& database)
{
    const QString wanted = ParseFromClause(expression, false);
    const std::vector<dao::Relation> relations = database.relations();
    for (const QString& part : wanted.trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString table = part.trimmed();
        QString groupBy;
        // The GROUP BY tail is cut off on each pass and put back after the new join.
        const qsizetype g = from.toUpper().indexOf(QLatin1String(" GROUP BY "));
        if (g >= 0) {
            groupBy = from.mid(g);
            from = from.left(g);
        }
        // The present tables are recomputed on each pass, so a table joined earlier can link a
        // later one. The check on the next line is a substring test on bracketed upper-case names.
        const QString present = ParseFromClause(from, true).toUpper();
        if (present.contains(table.toUpper())) {
            from += groupBy;
            continue;
        }
        const dao::Relation* found = nullptr;
        QString presentTable;
        bool manySide = false;
        for (const dao::Relation& r : relations) {
            const QString primary = bracketed(r.Table).toUpper();
            const QString foreign = bracketed(r.ForeignTable).toUpper();
            // The present table is the relation's primary side and the wanted table its foreign
            // side. This direction needs the unique attribute, or it is only remembered for the
            // message.
            if (present.contains(primary) && foreign == table.toUpper()) {
                // Each row of the query would come once per row of the other table: only a
                // one-to-one relation joins that way.
                if (!(r.Attributes & dao::dbRelationUnique)) {
                    manySide = true;
                    continue;
                }
                found = &r;
                presentTable = r.Table;
                break;
            }
            // The wanted table is the primary side, which is always accepted. Among the matching
            // relations, the first in database order wins.
            if (present.contains(foreign) && primary == table.toUpper()) {
                found = &r;
                presentTable = r.ForeignTable;
                break;
            }
        }
        if (!found) {
            from += groupBy;
            return manySide ? QStringLiteral("La table %1 ne peut être liée à la requête sans en répéter les lignes.").arg(table)
                            : QStringLiteral("Il n'existe pas de liaison avec la table %1.").arg(table);
        }
        const QString trimmed = from.trimmed().toUpper();
        // From is wrapped in parentheses unless it is just the linking table, so each join nests
        // around the earlier ones: "( A LEFT JOIN B ) LEFT JOIN C".
        if (trimmed != presentTable.toUpper() && trimmed != bracketed(presentTable).toUpper())
            from = QStringLiteral("( ") + from + QStringLiteral(" )");
        QStringList terms;
        // There is one qualified equality per field pair of the relation.
        for (const dao::RelationField& f : found->Fields)
            terms << qualified(found->Table, f.Name) + QStringLiteral(" = ") + qualified(found->ForeignTable, f.ForeignName);
        // The linked customers and suppliers share their codes' space: each meets its own rows only.
        const QString joined = presentTable.compare(found->Table, Qt::CaseInsensitive) == 0 ? found->ForeignTable : found->Table;
        const QString guard = lists::ThirdPartyJoinCondition(database, joined, presentTable);
        if (!guard.isEmpty())
            terms << guard;
        QString condition;
        // A single term stays bare. Several terms are each wrapped in parentheses and joined with
        // AND.
        if (terms.size() == 1)
            condition = terms.front();
        else {
            for (QString& t : terms)
                t = QLatin1Char('(') + t + QLatin1Char(')');
            condition = terms.join(QStringLiteral(" AND "));
        }
        // The table is added in the bracketed spelling given by ParseFromClause.
        from += QStringLiteral(" LEFT JOIN ") + table + QStringLiteral(" ON ") + condition + groupBy;
    }
    return {};
}

} // namespace fo::report
