// The export definitions window: named exports of one company table, their fields with lengths
// and formats, their filter and sort, and the run.
#pragma once

#include "admin/export/ExportDefinition.h"
#include "core/windows/ListWindowProtocol.h"

#include <QWidget>
#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;

namespace fo::forms {
class StdBout;
}
namespace fo::report {
struct EditionFilterContext;
}

namespace fo::admin {

class FrmTables;

class FrmExport : public QWidget, public core::ListOwner {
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
    // A definition chosen in the list of exports (F4 in the name).
    void FromQELListe(core::ListWindow& list, const QString& listType, int index) override;
    // The filter and sort window of the definition, through the report criteria services.
    report::EditionFilterContext& filterContext() { return *m_context; }
    // Filter and sort kept as the earlier editor wrote them, until replaced in the filter window.
    bool hasOlderCriteria() const { return !m_olderFiltre.isEmpty() || !m_olderTris.isEmpty(); }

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
    bool leaveFormat(); // false when the format is refused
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
    void prepareFilter();
    void showFilterPicture();
    void lookup(int field);
    void enterField(int field);
    void leaveField(int field);
    bool isActiveForProgress() const;

    bool m_modified = false;
    bool m_loading = false;
    int m_edited = -1;
    std::array<QString, 10> m_onEntry;
    std::unique_ptr<report::EditionFilterContext> m_context;
    // The owner given to the list of exports: a list closes an owner that is a window with it.
    std::unique_ptr<core::ListOwner> m_listOwner;
    QString m_olderFiltre;
    QString m_olderTris;
    // The definition as it was loaded: a save over another station's is refused.
    std::optional<ExportDefinition> m_read;
    int m_total = 0;
    int m_percent = -1;
};

// Option 56 of the main menu: the window, waited for.
void OpenExportWindow();

} // namespace fo::admin
