// The parameter-set list's contents.
#include "reportdesign/ParamSetList.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/RuntimeError.h"
#include "report/layouts/RubricCatalogue.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace fo::reportdesign {

QString NewParamSetName()
{
    return QStringLiteral("\"Nouveau Paramétrage\"");
}

QString ParamSetChoice::tag() const
{
    if (!chosen())
        return QStringLiteral(";;");
    // For example, type "FAC", number 3 and name "Mensuel" give "FAC;3;Mensuel". An unchosen
    // choice gives ";;" whatever its number holds.
    return type + QLatin1Char(';') + QString::number(number) + QLatin1Char(';') + name;
}

std::vector<ReportTypeNode> ParamSetList::ReportTypeTree(
    const QStringList& menu, const std::vector<report::ReportDirectoryEntry>& directory)
{
    std::vector<ReportTypeNode> tree;
    for (const QString& item : menu) {
        int blanks = 0;
        // Leading spaces set the depth: "  +:FAC" has two blanks, so it gets level 3, is marked
        // expanded and has code FAC. Lines that are blank after the spaces are skipped.
        while (blanks < item.size() && item[blanks] == QLatin1Char(' '))
            ++blanks;
        QString text = item.mid(blanks);
        if (text.trimmed().isEmpty())
            continue;
        ReportTypeNode node;
        node.level = blanks + 1;
        if (text.startsWith(QLatin1Char('+'))) {
            node.expanded = true;
            text.remove(0, 1);
        }
        // A ":" marks a report type and anything else is a group title. A ":" with no code after
        // it is dropped altogether.
        if (text.startsWith(QLatin1Char(':'))) {
            node.code = text.mid(1).trimmed().toUpper();
            if (node.code.isEmpty())
                continue;
            node.text = node.code;
            // The title is taken from the first directory entry with the same code, compared
            // without regard to case, whose title is not empty. When there is none, the code
            // itself is shown.
            for (const report::ReportDirectoryEntry& entry : directory)
                if (entry.code.compare(node.code, Qt::CaseInsensitive) == 0 && !entry.title.isEmpty()) {
                    node.text = entry.title;
                    break;
                }
        } else {
            node.text = text;
        }
        tree.push_back(node);
    }
    return tree;
}

std::vector<ReportTypeNode> ParamSetList::ReadReportTypeTree(const QString& cataloguePath)
{
    QFile file(cataloguePath);
    // An empty path or a file that cannot be opened gives an empty tree. Both the menu and the
    // directory are read from this one open file, the menu first.
    if (cataloguePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QStringList menu = report::RubricCatalogue::readMenu(file);
    return ReportTypeTree(menu, report::RubricCatalogue::readDirectory(file));
}

std::vector<ReportTypeNode> ParamSetList::KeepTypes(
    const std::vector<ReportTypeNode>& tree, const QSet<QString>& types)
{
    // From the end, so a group knows whether anything deeper right after it was kept.
    std::vector<bool> keep(tree.size(), false);
    // For example, a group at level 1 followed by type A and type B at level 2, with only B in the
    // set, keeps the group, and only B among the types. A group whose deeper items are all dropped
    // is dropped too. The scan of children stops at the first item that is not deeper than the
    // group.
    for (int i = int(tree.size()) - 1; i >= 0; --i) {
        const ReportTypeNode& node = tree[size_t(i)];
        if (node.isType()) {
            keep[size_t(i)] = types.contains(node.code);
        } else {
            // A child is a following item deeper than the group, before the next one at its level.
            for (int j = i + 1; j < int(tree.size()) && tree[size_t(j)].level > node.level; ++j)
                if (keep[size_t(j)]) {
                    keep[size_t(i)] = true;
                    break;
                }
        }
    }
    std::vector<ReportTypeNode> kept;
    for (size_t i = 0; i < tree.size(); ++i)
        if (keep[i])
            kept.push_back(tree[i]);
    return kept;
}

std::vector<ParamSetRow> ParamSetList::ReadRows(dao::Database& db)
{
    std::vector<ParamSetRow> rows;
    auto rs = db.OpenRecordset(QStringLiteral("Param"), dao::dbOpenTable);
    // All three key fields are checked before any row is read, so a table missing one raises the
    // error instead of giving partial rows.
    for (const char* name : { "TypParam", "NumParam", "NomParam" })
        if (rs->fieldIndex(QString::fromLatin1(name)) < 0)
            throw vb::RuntimeError(3265, QStringLiteral("Élément non trouvé dans cette collection."));
    // When the table has no `Modifiable` field, every row counts as modifiable.
    const bool hasModifiable = rs->fieldIndex(QStringLiteral("Modifiable")) >= 0;
    if (!rs->isEOF())
        rs->MoveFirst();
    while (!rs->isEOF()) {
        ParamSetRow row;
        const vb::Variant type = rs->value(QStringLiteral("TypParam"));
        const vb::Variant number = rs->value(QStringLiteral("NumParam"));
        const vb::Variant name = rs->value(QStringLiteral("NomParam"));
        row.type = type.isNull() ? QString() : type.toString().trimmed().toUpper();
        row.number = number.isNull() ? 0 : number.toInt();
        row.name = name.isNull() ? QString() : name.toString();
        row.modifiable = !hasModifiable || rs->value(QStringLiteral("Modifiable")).toBool();
        // Rows whose type is null or empty are left out of the list.
        if (!row.type.isEmpty())
            rows.push_back(row);
        rs->MoveNext();
    }
    rs->Close();
    // The sort is stable, so rows sharing a type and number keep their table order.
    std::stable_sort(rows.begin(), rows.end(), [](const ParamSetRow& a, const ParamSetRow& b) {
        return a.type != b.type ? a.type < b.type : a.number < b.number;
    });
    return rows;
}

QSet<QString> ParamSetList::TypesOf(const std::vector<ParamSetRow>& rows)
{
    QSet<QString> types;
    for (const ParamSetRow& row : rows)
        types.insert(row.type);
    return types;
}

int ParamSetList::CountOfType(const std::vector<ParamSetRow>& rows, const QString& type)
{
    return int(std::count_if(rows.begin(), rows.end(),
        [&](const ParamSetRow& row) { return row.type.compare(type, Qt::CaseInsensitive) == 0; }));
}

std::vector<ParamSetEntry> ParamSetList::Entries(
    const std::vector<ParamSetRow>& rows, const QString& type, ParamListMode mode, int maximum)
{
    std::vector<ParamSetEntry> entries;
    // The new-set entry appears only in open mode while the type holds fewer sets than the
    // maximum. For example, with maximum 10, a type holding 10 sets gets no new-set entry. The
    // entry's text and name are both the quoted new name, and its number is 0.
    if (mode == ParamListMode::Open && CountOfType(rows, type) < maximum)
        entries.push_back({ NewParamSetName(), 0, NewParamSetName(), true });
    for (const ParamSetRow& row : rows)
        if (row.type.compare(type, Qt::CaseInsensitive) == 0)
            entries.push_back({ EntryText(row.number, row.name), row.number, row.name, row.modifiable });
    return entries;
}

QString ParamSetList::EntryText(int number, const QString& name)
{
    return QLatin1Char(' ') + QString::number(number) + QStringLiteral(". ") + name;
}

QString ParamSetList::NameOfEntryText(const QString& text)
{
    // The pattern allows leading blanks, an optional minus sign and digits, followed by ". " or ")
    // ". So " 3. Tarifs" gives "Tarifs" and "-2) X" gives "X", while text without a leading number
    // comes back unchanged.
    static const QRegularExpression numbered(QStringLiteral("^\\s*-?\\d+(\\. |\\) )"));
    const QRegularExpressionMatch m = numbered.match(text);
    return m.hasMatch() ? text.mid(m.capturedLength()) : text;
}

} // namespace fo::reportdesign
