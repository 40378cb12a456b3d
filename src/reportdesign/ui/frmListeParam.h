// The parameter-set list "Ouvrir", "Supprimer" or "Importer": the report types as a tree and,
// for the chosen type, its parameter sets, one of which is opened, deleted or imported.
#pragma once

#include "reportdesign/ParamSetList.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace fo::dao {
class Database;
}

namespace fo::forms {
class StdBout;
}

namespace fo::reportdesign {

struct ParamListRequest {
    ParamListMode mode = ParamListMode::Open;
    QString caption = QStringLiteral("Ouvrir");
    QString validateCaption = QStringLiteral("&Valider;F2");
    // Import mode: the library's rows (InitRcsImport).
    std::vector<ParamSetRow> importRows;
    // Delete mode: after each deletion, whether the type now holds fewer sets than its maximum
    // (the designer then enables "Enregistrer &sous...").
    std::function<void(const QString& type, bool belowMaximum)> afterDelete;
};

class frmListeParam : public QWidget {
    Q_OBJECT
public:
    explicit frmListeParam(QWidget* parent = nullptr);

    // Before loading. Rows given switch to import mode.
    void setMode(ParamListMode mode) { m_mode = mode; }
    void InitRcsImport(std::vector<ParamSetRow> rows);
    void setValidateCaption(const QString& caption);
    void setAfterDelete(std::function<void(const QString&, bool)> afterDelete)
    {
        m_afterDelete = std::move(afterDelete);
    }
    // Reads the sets and builds the tree; false, after the error was reported, when it failed.
    bool load();

    ParamListMode mode() const { return m_mode; }
    const ParamSetChoice& choice() const { return m_choice; }
    QString Tag() const { return m_choice.tag(); }

    // The tree item of a type code (nullptr when not shown), and choosing an item as a click does.
    QTreeWidgetItem* typeItem(const QString& code) const;
    void chooseItem(QTreeWidgetItem* item);
    QString currentType() const { return m_type; }
    void Bouton_Click(int index);

    QTreeWidget* OutLine = nullptr;
    QListWidget* lst = nullptr;
    std::vector<fo::forms::StdBout*>
        Bouton; // 0 "&Annuler;Ech", 1 validate, 2 "&Importer;F6", 3 "&Exporter;F7"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readRows();
    void fillList();
    void selectionChanged();
    void validate();
    void cancel();
    void importExport(int typeIE);
    int maximumOf(const QString& type) const;
    int helpTopic() const;

    ParamListMode m_mode = ParamListMode::Open;
    bool m_importRowsGiven = false;
    std::vector<ParamSetRow> m_rows;
    std::vector<ParamSetEntry> m_entries;
    QString m_type;
    ParamSetChoice m_choice;
    std::function<void(const QString&, bool)> m_afterDelete;
};

// Opens the list modally and answers the set chosen; nothing chosen when cancelled or when
// the list could not be loaded.
ParamSetChoice ChooseParamSet(QWidget* opener, const ParamListRequest& request);

} // namespace fo::reportdesign
