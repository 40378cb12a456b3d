// The section tree of the preferences: choose a section, then edit it in the preferences window.
#pragma once

#include "app/preferences/ui/PreferenceWindowContext.h"
#include "core/ui/WindowServices.h"

#include <QPointer>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace fo::forms {
class StdBout;
}

namespace fo::app {

class FrmPreference;

class frmPrefvisu : public QWidget, public fo::core::HelpTopicWindow {
    Q_OBJECT
public:
    explicit frmPrefvisu(PreferenceWindowContext context, QWidget* parent = nullptr);

    // Shows the tree over fParent, expanded on the section when one is given, and returns once
    // it is closed.
    void Affiche(QWidget* fParent, const QString& section = {});

    // The preferences window opened from the tree; null when none is open.
    FrmPreference* preferenceWindow() const { return m_preferences; }
    // The section an item opens.
    static QString itemSection(const QTreeWidgetItem* item);

    int helpTopic() const override { return 6182; }

    QTreeWidget* Arbre = nullptr;
    fo::forms::StdBout* btnQuitter = nullptr; // "&Quitter;Ech"
    fo::forms::StdBout* btnSaisir = nullptr; // "&Saisir;Entrée"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load(const QString& section);
    void openLeaf(QTreeWidgetItem* item);
    void saisir();
    void toggle(QTreeWidgetItem* item);
    void drawPicture(QTreeWidgetItem* item);
    template <typename Fn> void guarded(const QString& tag, Fn fn);

    PreferenceWindowContext m_context;
    QPointer<FrmPreference> m_preferences;
};

} // namespace fo::app
