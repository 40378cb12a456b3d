// The export definitions window: named exports of one company table, their fields with lengths
// and formats, their filter and sort, and the run.
#pragma once

#include "admin/ExportDefinition.h"

#include <QWidget>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;

namespace fo::forms {
class StdBout;
}

namespace fo::admin {

class FrmTables;

class FrmExport : public QWidget {
    Q_OBJECT
public:
    explicit FrmExport(QWidget* parent = nullptr);
    ~FrmExport() override;

    // Fields 0 to 9 (Nom, Table, TypeExport, FichierExporte, EnEntete, Separateur, Suppression,
    // NomAccess, length, format); the choices hold their letter.
    QString fieldText(int index) const;
    void setFieldText(int index, const QString& text);

    // The field name of the table for a caption; an unknown caption is said.
    QString RetourneNom(const QString& NomClair);
    static bool CreeRepertoire(const QString& Chaine) { return ExportChecks::CreeRepertoire(Chaine); }

    void SetProgress(int total, int start);
    void DoProgress(int n);
    void FinProgress();

    void Bouton_Click(int Index);
    // Loads the definition of that name (asking first to save a modified form).
    void loadDefinition(const QString& name);
    bool modified() const { return m_modified; }
    ExportDefinition definition() const;

    std::array<QWidget*, 10> Saisie {};
    std::array<QLabel*, 10> Label {};
    QListWidget* ListSource = nullptr;
    QListWidget* ListTarget = nullptr;
    std::array<fo::forms::StdBout*, 9> Bouton {};
    QProgressBar* Progress = nullptr;
    FrmTables* Tables = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillAvailable();
    void showByKind();
    void refreshLengthFormat();
    void leaveLength();
    void leaveFormat();
    void addEntry();
    void removeEntry();
    void moveEntry(int step);
    void selectionChanged();
    bool checkDefinition();
    bool saveForm();
    void emptyForm();
    void deleteDefinition();
    void runExport();
    void editCriteria();
    void lookup(int field);
    void enterField(int field);
    void leaveField(int field);
    bool isActiveForProgress() const;

    bool m_modified = false;
    bool m_loading = false;
    int m_edited = -1;
    std::array<QString, 10> m_onEntry;
    QString m_filtre;
    QString m_tris;
    int m_total = 0;
    int m_percent = -1;
};

// Option 56 of the main menu: the window, waited for.
void OpenExportWindow();

} // namespace fo::admin
