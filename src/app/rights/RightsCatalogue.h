// The tree of options of the rights editor (table SysGroupe) and the names of the rights.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::app {

struct RightsNode {
    QString id;
    QString parentId; // "" for a top node
    QString label; // Libelle: the text of the tree
    bool leaf = false; // Feuille
    int code = 0; // the right number of a leaf
    QString name; // Nom: the name refusal messages give
};

class RightsCatalogue {
public:
    static constexpr const char* TableName = "SysGroupe";
    // The shipped source of the table, relative to the project's data folder.
    static constexpr const char* SourceFile = "rights/SysGroupe.txt";

    RightsCatalogue() = default;
    explicit RightsCatalogue(std::vector<RightsNode> nodes);

    // The text form of data/rights/SysGroupe.txt; nothing, with "ligne n : ..." in error, when
    // a line cannot be read or the tree is unsound (unknown parent, repeated key or right).
    static std::optional<RightsCatalogue> Parse(const QString& text, QString* error = nullptr);
    static std::optional<RightsCatalogue> ReadFile(const QString& path, QString* error = nullptr);
    // The rows of SysGroupe in index "Primaire" order; empty when the table is missing.
    static RightsCatalogue ReadTable(dao::Database& database);
    // Replaces the rows of SysGroupe (the table must exist).
    void WriteTable(dao::Database& database) const;
    // Installation: SysGroupe of the database file filled from the shipped source; "" when
    // done, else the French reason.
    static QString Install(const QString& sourceFile, const QString& databasePath);

    const std::vector<RightsNode>& nodes() const { return m_nodes; }
    bool empty() const { return m_nodes.empty(); }
    // The leaf of a right, or null.
    const RightsNode* leafOf(int code) const;
    bool contains(int code) const { return leafOf(code) != nullptr; }
    // Nom of the right's leaf; "" when the tree has none.
    QString nameOf(int code) const;
    // Children of a node in tree order ("" for the top nodes).
    std::vector<const RightsNode*> childrenOf(const QString& parentId) const;
    // Every leaf code below a node (the node itself when it is a leaf).
    std::vector<int> leafCodesBelow(const QString& id) const;

private:
    std::vector<RightsNode> m_nodes;
};

} // namespace fo::app
