// The list window's dialogs: the field chooser, the colour rules, the search window and the view
// manager. Each is shown modally through the forms layer's wait, so tests answer it.
#pragma once

#include "lists/ColourRules.h"
#include "lists/FieldChoices.h"
#include "lists/ListQueryServices.h"
#include "lists/ViewStore.h"

#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace fo::dao {
class Database;
class Recordset;
} // namespace fo::dao

namespace fo::forms {
class StdBout;
}

namespace fo::lists {

class frmQELListe;

class frmListeChamps : public QWidget {
    Q_OBJECT
public:
    explicit frmListeChamps(QWidget* parent = nullptr);
    // Fills the list: a table and its related tables (an empty table: the predefined parameters
    // of the data folder), a recordset's columns, or the predefined parameters of a folder.
    void FillTable(dao::Database& database, const QString& table, int priorityBit = -1);
    void FillRecordset(dao::Database& database, const std::vector<dao::Field>& fields,
        const QString& baseTable, int priorityBit = -1);
    void FillParameters(const QString& folder);
    void setChoices(const std::vector<FieldChoice>& choices) { fill(choices); }
    // Modal at that place of the screen; false when closed without a choice.
    bool Choose(const QPoint& globalPosition);
    QString chosenField() const { return m_field; }
    QString chosenCaption() const { return m_caption; }
    QListWidget* lstChamps = nullptr;
    fo::forms::StdBout* btnChoisir = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fill(const std::vector<FieldChoice>& choices);
    void choose();
    QString m_field, m_caption;
    bool m_chosen = false;
};

// Five rows of field, relation, value and colour.
class frmCouleurs : public QWidget {
    Q_OBJECT
public:
    static constexpr int Rows = 5;
    explicit frmCouleurs(QWidget* parent = nullptr);
    void setSource(dao::Database* database, dao::Recordset* recordset, const QString& table);
    void SetValeurs(const std::vector<ColourRule>& rules);
    // The rows with a field and a relation, in order.
    std::vector<ColourRule> GetValeurs() const;
    void selectRow(int row);
    void pickColour(int square);
    void setField(int row, const QString& qualified, const QString& caption);
    void clearRow(int row);
    void ShowModal();
    static const std::vector<long>& palette();

    std::vector<QLineEdit*> txtFiltre; // 0..4 fields, 5..9 values
    std::vector<QComboBox*> Combo;
    std::vector<QLabel*> txtCouleur;
    std::vector<QWidget*> Coul;
    fo::forms::StdBout* btnFermer = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseField(int row);
    // The values as the filter window checks them: false, with its message and the focus on the
    // value, for the first it refuses.
    bool checkRows();
    void closeChecked();
    std::vector<long> m_colours;
    int m_selected = 0;
    dao::Database* m_db = nullptr;
    dao::Recordset* m_rcs = nullptr;
    QString m_table;
};

// One criterion walked through the list's rows or applied as its filter.
class frmChercher : public QWidget {
    Q_OBJECT
public:
    explicit frmChercher(frmQELListe& list, QWidget* parent = nullptr);
    void setField(const QString& qualified, const QString& caption);
    void setValue(const QString& value);
    // 1 first, 2 previous, 3 next, 4 last, 5 apply as filter, 0 close.
    void press(int index);
    bool ModeDirect = false;
    std::vector<QLineEdit*> txtFiltre; // 0 field, 4 value (others none)
    QComboBox* relation = nullptr;
    std::vector<fo::forms::StdBout*> Bouton; // 0..5

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateButtons();
    void chooseField();
    void pickValue();
    frmQELListe& m_list;
};

// The views of a list type: switch, mark the initial one, create, edit, copy, delete.
class frmListeVues : public QWidget {
    Q_OBJECT
public:
    // What the query editor returns for a view; false when cancelled.
    using ViewEditor = std::function<bool(QWidget* parent, QString& name, QString& sql)>;
    static void setViewEditor(ViewEditor editor);

    frmListeVues(frmQELListe& list, bool mayChange, QWidget* parent = nullptr);
    void AlimenteListe();
    // The list box's selected view; -1 when none.
    int selectedView() const;
    void selectView(int id);
    void ActiveVue();
    void newView();
    void editView();
    void copyView();
    void deleteView();
    void setInitial(bool initial);

    QListWidget* lstVues = nullptr;
    QCheckBox* chkDefaut = nullptr;
    fo::forms::StdBout *btnActiver = nullptr, *btnNouveau = nullptr, *btnModifier = nullptr,
                       *btnSupprimer = nullptr, *btnCopier = nullptr, *btnQuitter = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void selectionChanged();
    bool report(const ViewWrite& w);
    bool needSelection();
    frmQELListe& m_list;
    ViewStore m_store;
    std::vector<ViewRecord> m_views;
    bool m_filling = false;
};

} // namespace fo::lists
