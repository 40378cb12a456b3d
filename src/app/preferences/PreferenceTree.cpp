// Building the items of the preferences section tree.
#include "app/preferences/PreferenceTree.h"

#include "app/preferences/PreferenceStore.h"

namespace fo::app {

// Asks the store for one record per call, starting with open false and going on while the call
// leaves open true; each record with niv -1 is skipped.
std::vector<PreferenceTreeItem> PreferenceTree::build(PreferenceStore& store, const QString& filter)
{
    std::vector<PreferenceTreeItem> items;
    const QString wanted = filter.toUpper() + u'/';
    bool open = false;
    int firstNiv = 0;
    do {
        QString id, section, nom;
        int niv = -1;
        store.FicPref_GetSecNiv(open, id, section, niv, nom);
        if (niv == -1)
            continue;
        if (!filter.isEmpty() && !(section.toUpper() + u'/').contains(wanted))
            continue;
        // Indents are counted from the first kept record: a first niv of 3 gives indent 1, and a
        // later niv of 4 gives 2.
        if (items.empty())
            firstNiv = niv;
        items.push_back({ nom, section, niv - firstNiv + 1, false });
    } while (open);
    // An item is a folder when the next item is deeper; the last item never has children.
    for (size_t i = 0; i + 1 < items.size(); ++i)
        items[i].hasChildren = items[i + 1].indent > items[i].indent;
    return items;
}

} // namespace fo::app
