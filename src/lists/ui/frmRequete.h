// The query editor of a list view: displayed fields, two sort levels and four filter rows over
// the list's table and its related tables, or the statement as SQL text when the builder cannot
// hold it.
#pragma once

#include "lists/QueryBuilder.h"

#include <QWidget>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QStackedWidget;

namespace fo::dao {
class Database;
}
namespace fo::forms {
class StdBout;
}

namespace fo::lists {

class frmRequete : public QWidget {
    Q_OBJECT
public:
    explicit frmRequete(QWidget* parent = nullptr);

    dao::Database* Db = nullptr;
    QString table;
    QStringList ChampsID; // key fields that stay displayed

    void setNomSql(const QString& name);
    void setModeVue(bool viewMode);
    void setSql(const QString& sql);
    QString GetSql() const;
    bool ModeSql() const { return m_sqlMode; }
    QString nom() const;
    bool validated() const { return m_validated; }

    // Button actions.
    bool Valider();
    void Quitter();
    bool SwitchToSql(bool ask = true);
    void addDisplayedField(const QString& qualified);
    bool removeSelectedFields();
    void moveSelected(int delta);
    void setSortField(int level, const QString& qualified, bool descending = false);
    void setFilterRow(int row, const QString& qualified, const QString& relation, const QString& value);

    QLineEdit* txtNom = nullptr;
    QLabel* lblNom = nullptr;
    QListWidget* lstChampsAff = nullptr;
    std::vector<QLineEdit*> txtClass;
    std::vector<QRadioButton*> OptSens;
    std::vector<QLineEdit*> txtFiltre; // 0..3 fields, 4..7 values
    std::vector<QComboBox*> Combo;
    QPlainTextEdit* txtSql = nullptr;
    fo::forms::StdBout *btnSql = nullptr, *btnValider = nullptr, *btnQuitter = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QueryBuilderState builderState() const;
    void showPanels();
    void chooseField(QLineEdit* box, bool sorting);
    QString caption(const QString& qualified) const;
    void updateTitle();

    QStackedWidget* m_pages = nullptr;
    bool m_sqlMode = false;
    bool m_viewMode = true;
    bool m_validated = false;
    QString m_name;
};

// The view editor of the saved-views window: true when validated, with name and sql updated.
bool EditViewQuery(QWidget* parent, dao::Database* database, const QString& table, const QStringList& keyFields,
    QString& name, QString& sql);

} // namespace fo::lists
