// The criteria window of reports, exports and the action history: two sort levels and four
// filter rows over a main table and at most two extra tables. One instance per context, hidden
// between uses, so that its boxes keep the criteria.
#pragma once

#include "lists/SavedCriteria.h"

#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace fo::core {
class ListOwner;
}
namespace fo::dao {
class Database;
}
namespace fo::forms {
class StdBout;
}

namespace fo::lists {

class FrmFiltre : public QWidget {
    Q_OBJECT
public:
    explicit FrmFiltre(QWidget* parent = nullptr);
    ~FrmFiltre() override;

    // Set before the first showing.
    bool UneSeuleTableClass = false;
    bool ClassementInvisible = false;
    QString ClassementNomChamp;
    void setTableEdition(const QString& tables); // "main;extra;extra"
    void setFormParent(QWidget* parent) { m_parent = parent; }
    // The company database when none is set.
    void setDatabase(dao::Database* database) { m_db = database; }

    // Builds the window from the settings (relations, panels, default sort); done at the first
    // showing when not called before.
    void Load();
    // Shows it over the opener and waits until it is hidden again.
    void ShowModal(QWidget* opener);

    QString SqlWhere() const;
    // The same for a caller that selects the rows of another table than the main one.
    QString SqlWhereOn(const QString& rowsTable) const;
    // "From " + the main table with the joins that SqlWhere's fields of the extra tables need.
    QString SqlFrom() const;
    QString SqlOrder() const;
    bool IsDataInFiltre() const;
    void TesterBtnApiliste(int row = -1);
    void LectPositionForm();

    // A field box gets a field (qualified "[T].[F]") and its display name; a filter field also
    // gets its default relation and loses its value.
    void setSortField(int level, const QString& qualified, const QString& caption);
    void setFilterField(int row, const QString& qualified, const QString& caption);
    // The check made when the focus leaves value box row + 4; false when the value was refused.
    bool CheckValue(int row);
    // "&Valider;F2": false when a sort field cannot order rows.
    bool Valider();
    void Supprimer();

    // The boxes as named criteria keep them, and back (the value buttons tested again).
    CriteriaSnapshot snapshot() const;
    void applySnapshot(const CriteriaSnapshot& snapshot);

    std::vector<QLineEdit*> txtClass;  // 0, 1
    std::vector<QLineEdit*> txtFiltre; // 0..3 fields, 4..7 values
    std::vector<QComboBox*> Combo;     // 0..3
    std::vector<QRadioButton*> OptSens; // 0, 1 level 1; 2, 3 level 2
    std::vector<fo::forms::StdBout*> btnListe; // 1, 2 sort; 3..6 filter rows (0 unused)
    std::vector<fo::forms::StdBout*> btnApiListe; // 0..3
    fo::forms::StdBout* btnValider = nullptr;
    fo::forms::StdBout* btnSupprimer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    dao::Database* database() const;
    QString defaultSortTag() const;
    int fieldType(const QString& qualified) const;
    void chooseField(QLineEdit* box, bool sorting);
    void pickValues(int row);
    void updateSupprimer();
    void updateDirections();
    void savePosition();

    dao::Database* m_db = nullptr;
    QWidget* m_parent = nullptr;
    QString m_main;
    QStringList m_extra;
    QGroupBox* m_sortPanel = nullptr;
    bool m_loaded = false;
    bool m_checking = false;
    std::unique_ptr<core::ListOwner> m_picker;
};

} // namespace fo::lists
