// "Editions archivées": the archives of a library by their place in the report menu, the output,
// copies and first page of a restore, and the deletion of an archive.
#pragma once

#include "report/archive/EditionArchive.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QTreeWidget;

namespace fo::report {

class frmEdtRest : public QWidget {
    Q_OBJECT
public:
    explicit frmEdtRest(QWidget* parent = nullptr);
    ~frmEdtRest() override;
    // Shows the window and waits; true when the user validated.
    bool SaisieEdition(ArchiveDialogs::Choice* choice);
    // Loads the tree of a library; false with the message shown when it cannot be used.
    bool loadLibrary(const QString& path);
    void Bouton_Click(int index); // 0 validate, 1 cancel, 2 delete
    QTreeWidget* tree() const { return m_tree; }
    QLineEdit* libraryField() const { return m_path; }
    void selectArchive(int number);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int selectedArchive() const;
    QLineEdit* m_path;
    QTreeWidget* m_tree;
    QComboBox* m_output;
    QSpinBox* m_copies;
    QSpinBox* m_firstPage;
    QString m_loaded;
    bool m_validated = false;
    ArchiveDialogs::Choice m_choice;
};

} // namespace fo::report
