// An in-memory main menu and icon bar, and a sink that records messages, for the rights tests.
#pragma once

#include "app/rights/RightsMenuModel.h"
#include "core/errors/MessageSink.h"

#include <QStringList>
#include <map>
#include <ostream>
#include <vector>
#include "support/QtPrinters.h"

namespace fotest {

// An in-memory menu model whose items are keyed by MenuRef, with the order of add kept in a
// separate list. There are 19 icons, each starting enabled with picture -1, which marks a picture
// never set by the table.
class FakeMenuModel final : public fo::app::RightsMenuModel {
public:
    struct Item {
        QString caption;
        std::optional<fo::app::MenuRef> parent;
        bool enabled = true;
        bool visible = true;
    };
    // at() throws std::out_of_range for a ref that was never added, so each override except
    // hasItem needs a known ref.
    std::map<fo::app::MenuRef, Item> items;
    // Every add appends here, even for a ref already present, so a ref added twice comes out twice
    // from itemsOf and topMenus.
    std::vector<fo::app::MenuRef> order;
    std::vector<bool> icons = std::vector<bool>(19, true);
    std::vector<int> pictures = std::vector<int>(19, -1);

    // A second add with the same ref replaces the stored item, resetting enabled and visible to
    // true.
    fo::app::MenuRef add(const QString& menu, int index, const QString& caption,
        std::optional<fo::app::MenuRef> parent = std::nullopt)
    {
        const fo::app::MenuRef ref { menu, index };
        items[ref] = Item { caption, parent };
        order.push_back(ref);
        return ref;
    }
    // A test shortcut that looks an item up by menu name and index instead of by a MenuRef.
    bool enabled(const QString& menu, int index) const { return items.at({ menu, index }).enabled; }

    bool hasItem(const fo::app::MenuRef& item) const override { return items.count(item) > 0; }
    bool itemEnabled(const fo::app::MenuRef& item) const override { return items.at(item).enabled; }
    void setItemEnabled(const fo::app::MenuRef& item, bool on) override { items.at(item).enabled = on; }
    bool itemVisible(const fo::app::MenuRef& item) const override { return items.at(item).visible; }
    QString itemCaption(const fo::app::MenuRef& item) const override { return items.at(item).caption; }
    std::optional<fo::app::MenuRef> parentOf(const fo::app::MenuRef& item) const override
    {
        return items.at(item).parent;
    }
    // Scans every ref on each call, so the children come back in the order they were added rather
    // than in MenuRef order.
    std::vector<fo::app::MenuRef> itemsOf(const fo::app::MenuRef& parent) const override
    {
        std::vector<fo::app::MenuRef> children;
        for (const auto& ref : order) {
            if (items.at(ref).parent && *items.at(ref).parent == parent)
                children.push_back(ref);
        }
        return children;
    }
    // The items added without a parent, such as the "Top" entries built by buildMainMenus.
    std::vector<fo::app::MenuRef> topMenus() const override
    {
        std::vector<fo::app::MenuRef> tops;
        for (const auto& ref : order) {
            if (!items.at(ref).parent)
                tops.push_back(ref);
        }
        return tops;
    }
    // The icon count is the size of the vector, 19 unless a test resizes it.
    int iconCount() const override { return int(icons.size()); }
    // at() throws std::out_of_range for an icon outside 0–18, just as the setters below do.
    bool iconEnabled(int icon) const override { return icons.at(icon); }
    void setIconEnabled(int icon, bool on) override { icons.at(icon) = on; }
    void setIconPicture(int icon, int cell) override { pictures.at(icon) = cell; }
};

// The part of the main menu the rights map names, with a separator and a hidden item.
inline void buildMainMenus(FakeMenuModel& m)
{
    // Indexes leave gaps as the rights map names them: Top runs 0–3 then 7, and Dossiers runs 0,
    // 1, 8.
    const auto general = m.add("Top", 0, "&Général");
    m.add("Dossiers", 0, "&Dossiers", general);
    // Items captioned "-" are the separators whose effect on a parent's greying the tests check.
    m.add("Dossiers", 1, "-", general);
    m.add("Dossiers", 8, "&Quitter", general);
    const auto init = m.add("Top", 1, "&Init.");
    m.add("Init", 0, "&Droits d'accès", init);
    m.add("Init", 2, "&Préférences ", init);
    const auto regl = m.add("Top", 2, "&Règlements");
    m.add("Regl", 0, "&Clients", regl);
    m.add("Regl", 1, "&Fournisseurs", regl);
    m.add("Regl", 2, "-", regl);
    m.add("Regl", 3, "&Edition Client", regl);
    m.add("Regl", 4, "Edition F&ournisseur", regl);
    const auto ech = m.add("Top", 3, "E&chéances");
    m.add("Ech", 0, "&Clients", ech);
    m.add("Ech", 1, "&Fournisseurs", ech);
    const auto util = m.add("Top", 7, "&Utilitaires");
    m.add("Util", 8, "&Réorganisation", util);
    m.add("Util", 10, "E&xport de données", util);
    // Purges is an item of Util and also the parent of the UtilU items, which gives the menu a
    // third level.
    const auto purges = m.add("Util", 11, "P&urges", util);
    m.add("UtilU", 0, "&Echéances", purges);
    m.add("UtilU", 1, "&Règlements", purges);
}

// Records every message with its title and answers 0 to each of them.
class RightsRecordingSink final : public fo::core::MessageSink {
public:
    QStringList messages; // text + "|" + title

    int showMessage(const QString& text, const QString& title) override
    {
        messages << text + QLatin1Char('|') + title;
        return 0;
    }
};

} // namespace fotest
