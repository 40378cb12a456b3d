// Cutting and rewriting Jet SQL text as the list window and its dialogs need it.
#pragma once

#include <QString>
#include <QStringList>

namespace fo::lists {

// Position (0-based) of a keyword as a whole word, case-insensitive, from start; words inside
// brackets and quotes never count, and with balanced only where the parentheses before it are
// closed. A keyword of several words matches any run of blanks between them. -1 when absent.
int ScanSqlToken(QStringView text, QStringView keyword, int start = 0, bool balanced = false);

// The parts of one statement, each trimmed. parameters holds the declarations without the
// keyword and the ";"; rest starts at GROUP BY or ORDER BY.
struct SqlClauses {
    QString parameters;
    QString select;
    QString from;
    QString where;
    QString rest;
    bool hasSelect = false;
};
SqlClauses SplitSqlClauses(const QString& statement);

// Every occurrence, ignoring case, going on after each inserted text.
void ReplaceAll(QString& text, const QString& search, const QString& replacement);

// The list window's clean-up of a statement before it is cut: line breaks and blanks around
// brackets, double blanks.
QString NormaliseListSql(QString text);

// table + "." + field, each part bracketed when it holds a blank or "°" and no bracket; the
// field alone without a table.
QString QuoteFieldName(const QString& table, const QString& field);

// Items of a SELECT list (or of a whole statement's), cut at the commas of the top level.
QStringList SelectItems(const QString& selectListOrStatement);
// True when the column at that index is calculated (an " AS " name); expression gets the text
// before " AS ".
bool ParseSelectList(const QString& selectListOrStatement, int column, QString* expression = nullptr);

// Splits "[T].[F]", "T.F", "[F]" or "F" into its unbracketed parts (table empty when absent).
void SplitFieldReference(const QString& reference, QString& table, QString& field);

// The statement rebuilt from its parts.
QString JoinSqlClauses(const SqlClauses& parts);

} // namespace fo::lists
