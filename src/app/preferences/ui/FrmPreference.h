// The preferences window: the rows of a section, their values edited in place and stored on
// "&Valider;F2".
#pragma once

#include "app/preferences/ui/PreferenceGridView.h"
#include "app/preferences/ui/PreferenceWindowContext.h"
#include "app/preferences/PreferenceSheet.h"
#include "core/ui/WindowServices.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QTableWidget;

namespace fo::forms {
class StdBout;
class StdSais;
} // namespace fo::forms

namespace fo::app {

class FrmPreference : public QWidget, public fo::core::HelpTopicWindow {
    Q_OBJECT
public:
    // Columns of the grid, in the order of the definitions' fields the window shows.
    enum Column { ColLibelle, ColNote, ColId, ColCondition, ColValeur, ColTester, ColumnCount };

    explicit FrmPreference(PreferenceWindowContext context, QWidget* parent = nullptr);

    // Opens the window over fParent on the section (every section when none was set) and
    // returns at once. The window deletes itself when closed.
    void Affiche(QWidget* fParent, const QString& section = {});
    // Sections separated by "@", kept in capitals.
    void setSection(const QString& section) { m_sheet.setSection(section); }
    QString section() const { return m_sheet.section(); }

    const PreferenceSheet& sheet() const { return m_sheet; }
    // The row whose value the input field edits; -1 when none.
    int editedRow() const { return m_editRow; }
    // The lookup list's choice: its identifier becomes the input text.
    void SetLookupChoice(const QString& id);

    int helpTopic() const override { return 6182; }

    // Called by an installed grid view: a row was entered; the value cell is being left (false
    // keeps the cursor there).
    void rowEntered(int row) { enterRow(row); }
    bool valueCellLeft();
    PreferenceGridView* gridView() const { return m_view.get(); }

    QTableWidget* Grille = nullptr;
    fo::forms::StdSais* Saisie = nullptr; // the value cell's input field, moved from row to row
    QLabel* Information = nullptr; // the current row's note
    fo::forms::StdBout* btnValider = nullptr; // "&Valider;F2"
    fo::forms::StdBout* btnQuitter = nullptr; // "&Quitter;Ech"
    fo::forms::StdBout* btnDefaut = nullptr; // "Valeur &Défaut;F3"

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void drawRow(int row);
    void drawRows();
    void currentRowChanged(int row, int previous);
    void enterRow(int row);
    // Leaving the value cell: false keeps the cursor there (entry error, refused value).
    bool leaveValueCell();
    void placeInput();
    void lookup();
    void validate();
    void restoreDefault();
    bool checkAccounts(const QString& id, const QString& oldValue, const QString& newValue);
    template <typename Fn> void guarded(const QString& tag, Fn fn);

    int currentRow() const;

    PreferenceWindowContext m_context;
    std::unique_ptr<PreferenceGridView> m_view;
    PreferenceSheet m_sheet;
    QPointer<QWidget> m_parentWindow;
    int m_editRow = -1;
    QString m_textOnEnter; // the value cell's text when it got the focus
    bool m_moving = false;
};

} // namespace fo::app
