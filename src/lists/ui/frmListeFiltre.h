// "Filtres réalisés": three filter rows over the table of a list window, handed back as criteria.
#pragma once

#include "lists/ListQueryServices.h"

#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;

namespace fo::core {
class ListOwner;
}
namespace fo::dao {
class Database;
class Recordset;
}
namespace fo::forms {
class StdBout;
}

namespace fo::lists {

class frmListeFiltre : public QWidget, public CriteriaRows {
    Q_OBJECT
public:
    explicit frmListeFiltre(QWidget* parent = nullptr);
    ~frmListeFiltre() override;

    std::shared_ptr<dao::Database> Db;
    QString NomTable;
    bool FlagSortie = false;

    void SetValeurs(const std::vector<SelectionCriterion>& criteria);
    // The rows holding a field and a relation, packed from the first; none after Esc.
    std::vector<SelectionCriterion> GetValeurs() const;
    void RAZFiltre();
    // Hides the window when every value suits its field's type; otherwise says which does not,
    // as the report filters do, and keeps the window open on it.
    bool Valider();
    void setRow(int row, const QString& qualified, const QString& caption);

    QString criterionField(int row) const override;
    void setCriterionValue(int row, const QString& value) override;

    std::vector<QLineEdit*> txtFiltre; // 0..2 fields, 4..6 values
    std::vector<QComboBox*> Combo;
    std::vector<fo::forms::StdBout*> Bouton; // 0 "&Valider", 1 "&Supprimer les filtres actifs"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseField(int row);
    void pickValue(int row);
    std::unique_ptr<core::ListOwner> m_picker;
};

// Opens the window on the list's criteria and waits; false when it was left without validating.
bool AskListFilter(QWidget* list, const std::shared_ptr<dao::Database>& database, const QString& table,
    std::vector<SelectionCriterion>& criteria);

} // namespace fo::lists
