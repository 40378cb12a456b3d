// The section tree of the preferences: which definitions become items, their indent and which
// items hold sub-items. The tree window draws these items.
#pragma once

#include <QString>
#include <vector>

namespace fo::app {

class PreferenceStore;

struct PreferenceTreeItem {
    QString text;
    QString section; // opened as the filter of the preferences window
    int indent = 1;
    bool hasChildren = false; // a folder; a leaf opens its section
};

class PreferenceTree {
public:
    // Records with Niv -1 stay out; with a filter, only the records whose section followed by
    // "/" contains the filter followed by "/" (without regard to case). Indents start at 1.
    static std::vector<PreferenceTreeItem> build(PreferenceStore& store, const QString& filter = {});
};

} // namespace fo::app
