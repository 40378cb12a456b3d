// The user's own search indexes: the list window "frmListeIndex" and the editor "frmListeIndex1".
#pragma once

#include "admin/fields/SearchIndexes.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace fo::dao {
class Database;
}

namespace fo::admin {

class frmListeIndex1;

class frmListeIndex : public QWidget {
    Q_OBJECT
public:
    explicit frmListeIndex(QWidget* parent = nullptr);

    // Fills the table list; false (with its message) when no table can take an index.
    bool Activeform(std::shared_ptr<dao::Database> database = {});
    void MajListIndex();
    QString currentTable() const;
    frmListeIndex1* Creer();
    frmListeIndex1* Modifier();
    bool Supprimer();

    QComboBox* ListTable = nullptr;
    QListWidget* ListInd = nullptr;
    std::array<QPushButton*, 4> Bouton {};

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshButtons();

    std::shared_ptr<dao::Database> m_db;
    QPointer<frmListeIndex1> m_editor;
};

class frmListeIndex1 : public QWidget {
    Q_OBJECT
public:
    frmListeIndex1(frmListeIndex* caller, std::shared_ptr<dao::Database> database, QWidget* parent = nullptr);

    // For a new index (empty name) or the index of that name.
    void Activeform(const QString& table, const QString& index = {});
    // Appends the selected fields of ListChp with that direction; takes out the selected ones.
    void Ajouter(bool descending);
    void Enlever();
    // The fields of the index in order.
    std::vector<dao::IndexField> indexFields() const;
    // "&Valider": true when the index was saved and the window closes.
    bool Valider();

    QLineEdit* Saisie = nullptr;
    QListWidget* ListChp = nullptr;
    QListWidget* ListInd = nullptr;
    std::array<QPushButton*, 3> BtList {};
    std::array<QPushButton*, 2> Bouton {};

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Row {
        QString name;
        QString label;
        int order = 0; // 0: not in the index
        bool descending = false;
    };
    void refill();

    QPointer<frmListeIndex> m_caller;
    std::shared_ptr<dao::Database> m_db;
    QString m_table;
    QString m_index;
    std::vector<Row> m_rows;
};

frmListeIndex* OpenSearchIndexWindow();

} // namespace fo::admin
