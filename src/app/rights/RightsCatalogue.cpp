// Reading the rights tree from its shipped text and from the reference database.
#include "app/rights/RightsCatalogue.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"

#include <QFile>
#include <QSet>
#include <algorithm>

namespace fo::app {

namespace {

// Splits a line into blank-separated words, a word between double quotes kept whole.
std::optional<QStringList> splitWords(const QString& line)
{
    // Example: a "b c" d gives [a, "b c", d]. An unclosed quote gives nothing. A quote inside a
    // word, as in a"b, stays part of the word, because only a word's first character is tested.
    QStringList words;
    int i = 0;
    while (i < line.size()) {
        if (line.at(i).isSpace()) {
            ++i;
            continue;
        }
        if (line.at(i) == QLatin1Char('"')) {
            const int end = line.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                return std::nullopt;
            words << line.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        int end = i;
        while (end < line.size() && !line.at(end).isSpace())
            ++end;
        words << line.mid(i, end - i);
        i = end;
    }
    return words;
}

} // namespace

RightsCatalogue::RightsCatalogue(std::vector<RightsNode> nodes)
    : m_nodes(std::move(nodes))
{
}

std::optional<RightsCatalogue> RightsCatalogue::Parse(const QString& text, QString* error)
{
    // Lines are numbered from 1, and the reason is written only when an error string was given.
    auto fail = [&](int line, const QString& why) -> std::optional<RightsCatalogue> {
        if (error)
            *error = QStringLiteral("ligne %1 : %2").arg(line).arg(why);
        return std::nullopt;
    };
    std::vector<RightsNode> nodes;
    QSet<QString> ids;
    QSet<int> codes;
    // Split on \n only; trimmed() removes the \r of CRLF files.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines.at(n).trimmed();
        // Skipped lines still count, so error numbers match the file's lines.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto words = splitWords(line);
        // Fields are id, parent ("-" for a top node), code, label and name; a label with blanks
        // must be quoted, as in AB A 3 "Two words" Name.
        if (!words || words->size() != 5)
            return fail(n + 1, QStringLiteral("cinq champs attendus"));
        RightsNode node;
        node.id = words->at(0);
        node.parentId = words->at(1) == QLatin1String("-") ? QString() : words->at(1);
        bool number = false;
        node.code = words->at(2).toInt(&number);
        // Code 0 marks a folder and a positive code a leaf.
        if (!number || node.code < 0 || node.code > 71)
            return fail(n + 1, QStringLiteral("numéro de droit incorrect"));
        node.leaf = node.code > 0;
        node.label = words->at(3);
        node.name = words->at(4);
        if (node.id.size() > 10 || ids.contains(node.id))
            return fail(n + 1, QStringLiteral("identifiant répété ou trop long"));
        // A parent must appear earlier in the text; a later one is reported as unknown.
        if (!node.parentId.isEmpty() && !ids.contains(node.parentId))
            return fail(n + 1, QStringLiteral("parent inconnu"));
        // Example: id AB under parent A passes, but BA under A fails.
        if (!node.parentId.isEmpty() && !node.id.startsWith(node.parentId))
            return fail(n + 1, QStringLiteral("l'identifiant doit commencer par celui du parent"));
        // Only leaf codes must be unique; folders all share code 0.
        if (node.leaf && codes.contains(node.code))
            return fail(n + 1, QStringLiteral("droit répété"));
        for (const RightsNode& parent : nodes) {
            if (parent.id == node.parentId && parent.leaf)
                return fail(n + 1, QStringLiteral("le parent est une option"));
        }
        ids.insert(node.id);
        if (node.leaf)
            codes.insert(node.code);
        nodes.push_back(node);
    }
    return RightsCatalogue(std::move(nodes));
}

std::optional<RightsCatalogue> RightsCatalogue::ReadFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("fichier illisible : ") + path;
        return std::nullopt;
    }
    return Parse(QString::fromUtf8(file.readAll()), error);
}

RightsCatalogue RightsCatalogue::ReadTable(dao::Database& database)
{
    std::vector<RightsNode> nodes;
    // Rows from a database are not checked the way Parse checks text, and a null Code reads as 0.
    if (!database.tableExists(QString::fromLatin1(TableName)))
        return {};
    auto rs = database.OpenRecordset(QString::fromLatin1(TableName), dao::dbOpenTable);
    rs->setIndex(QStringLiteral("Primaire"));
    if (!rs->isEOF())
        rs->MoveFirst();
    while (!rs->isEOF()) {
        RightsNode node;
        node.id = rs->value(QStringLiteral("ID")).toString();
        node.parentId = rs->value(QStringLiteral("IdParent")).toString();
        node.label = rs->value(QStringLiteral("Libelle")).toString();
        node.leaf = rs->value(QStringLiteral("Feuille")).toBool();
        node.code
            = rs->value(QStringLiteral("Code")).isNull() ? 0 : rs->value(QStringLiteral("Code")).toInt();
        node.name = rs->value(QStringLiteral("Nom")).toString();
        nodes.push_back(node);
        rs->MoveNext();
    }
    return RightsCatalogue(std::move(nodes));
}

void RightsCatalogue::WriteTable(dao::Database& database) const
{
    // Every existing row is deleted first, so the table ends up holding exactly m_nodes in vector
    // order.
    database.Execute(QStringLiteral("DELETE * FROM SysGroupe"));
    auto rs = database.OpenRecordset(QString::fromLatin1(TableName), dao::dbOpenTable);
    for (const RightsNode& node : m_nodes) {
        rs->AddNew();
        rs->setValue(QStringLiteral("ID"), vb::Variant(node.id));
        rs->setValue(QStringLiteral("IdParent"), vb::Variant(node.parentId));
        rs->setValue(QStringLiteral("Libelle"), vb::Variant(node.label));
        rs->setValue(QStringLiteral("Feuille"), vb::Variant(node.leaf));
        rs->setValue(QStringLiteral("Code"), vb::Variant(int16_t(node.code)));
        rs->setValue(QStringLiteral("Nom"), vb::Variant(node.name));
        rs->Update();
    }
}

QString RightsCatalogue::Install(const QString& sourceFile, const QString& databasePath)
{
    QString error;
    // The source is parsed before the database is opened, so a bad file leaves the table
    // untouched.
    const std::optional<RightsCatalogue> catalogue = ReadFile(sourceFile, &error);
    if (!catalogue)
        return QStringLiteral("Arbre des droits : ") + error;
    dao::Workspace& workspace = dao::DBEngine::instance().Workspaces();
    try {
        auto database = workspace.OpenDatabase(databasePath);
        workspace.BeginTrans();
        try {
            catalogue->WriteTable(*database);
            workspace.CommitTrans();
        } catch (...) {
            // Any failure undoes the delete and the partial inserts. Only a RuntimeError becomes
            // the returned text; other exceptions leave Install.
            workspace.Rollback();
            throw;
        }
        database->Close();
    } catch (const vb::RuntimeError& failure) {
        return QStringLiteral("Arbre des droits : ") + failure.description();
    }
    return {};
}

const RightsNode* RightsCatalogue::leafOf(int code) const
{
    // Takes the first leaf with that code. Folders never match, even for code 0.
    auto it = std::find_if(m_nodes.begin(), m_nodes.end(),
        [code](const RightsNode& node) { return node.leaf && node.code == code; });
    return it == m_nodes.end() ? nullptr : &*it;
}

QString RightsCatalogue::nameOf(int code) const
{
    const RightsNode* node = leafOf(code);
    return node ? node->name : QString();
}

std::vector<const RightsNode*> RightsCatalogue::childrenOf(const QString& parentId) const
{
    std::vector<const RightsNode*> children;
    for (const RightsNode& node : m_nodes) {
        if (node.parentId == parentId)
            children.push_back(&node);
    }
    return children;
}

std::vector<int> RightsCatalogue::leafCodesBelow(const QString& id) const
{
    std::vector<int> codes;
    for (const RightsNode& node : m_nodes) {
        if (node.id != id)
            continue;
        // When the id names a leaf, the result is that leaf's code alone.
        if (node.leaf) {
            codes.push_back(node.code);
            return codes;
        }
    }
    // Otherwise the children are walked depth first in vector order. Example: folder A holding
    // leaves 3 and 5, then folder AB holding leaf 7, gives [3,5,7]. An unknown id gives an empty
    // list, and "" gives every leaf under the top nodes.
    for (const RightsNode* child : childrenOf(id)) {
        const std::vector<int> below = leafCodesBelow(child->id);
        codes.insert(codes.end(), below.begin(), below.end());
    }
    return codes;
}

} // namespace fo::app
