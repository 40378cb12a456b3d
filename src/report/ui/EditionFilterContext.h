// The criteria services of a report-selection window: syntax check and SQL of its fields, the
// state texts of its controls, its saved criteria sets, its filter window and the printer
// remembered per report and workstation.
#pragma once

#include "report/engine/EditionRequest.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace fo::core {
class ListWindow;
}

namespace fo::report {

// The filter and sort window of a selection window (the lists' filter window).
class EditionFilterWindow {
public:
    virtual ~EditionFilterWindow() = default;
    virtual void configure(bool oneTableSort, bool sortHidden, const QString& sortField, const QString& table,
                           QWidget* owner) = 0;
    // Opens the window and waits until it is hidden or closed.
    virtual void showAndWait() = 0;
    virtual QString SqlWhere() const = 0;
    // The condition for a caller whose rows are of rowsTable rather than of the filter's table.
    virtual QString SqlWhereOn(const QString& rowsTable) const
    {
        (void)rowsTable;
        return SqlWhere();
    }
    virtual QString SqlOrder() const = 0;
    virtual bool IsDataInFiltre() const = 0;
    virtual QWidget* widget() = 0;
    // txtFiltre(0..3) and txtClass(0..1).
    virtual QString tag(int index) const = 0;
    virtual void setTag(int index, const QString& tag) = 0;
    virtual void TesterBtnQelliste() { }
};

// Who makes filter windows; none until the lists' filter window is installed.
using EditionFilterFactory = std::function<std::unique_ptr<EditionFilterWindow>()>;
void setEditionFilterFactory(EditionFilterFactory factory);

struct EditionFilterContext {
    QPointer<QWidget> window;
    std::unique_ptr<EditionFilterWindow> filter;
    QPointer<QAbstractButton> filterButton;
    bool sortHidden = false;
    QString sortField;
    QString reportType; // the key of saved sets: the window's caption
    QString currentName;
    QString table;
    bool oneTableSort = false;
    QString exclusions;
    int noPrinterMemory = 0; // 0: the printer is remembered
};

// The field's text checked and put back; a fault is shown under "Erreur de saisie".
bool CheckCriteriaSyntax(QLineEdit* field, int maxLength, bool digitsOnly = false, bool signsAllowed = false);
QString CriteriaToSql(QLineEdit* field, const QString& table = {}, const QString& fieldName = {},
                      bool prefixMatch = false, bool numeric = false, int fieldLength = 255);
// The identifiers of the rows picked in a list window, as a criteria text.
QString PickListSelection(core::ListWindow& list);

QString CriteriaControlsToText(QWidget* window, const QString& exclusions = {});
void TextToCriteriaControls(QWidget* window, const QString& text);
QString FilterTagsToText(const EditionFilterContext& context);
void TextToFilterTags(EditionFilterContext& context, const QString& text);

bool CreateEditionTables();
void LoadDefaultCriteria(EditionFilterContext& context);
void ShowEditionFilter(EditionFilterContext& context);
void ReleaseEditionFilter(EditionFilterContext& context);
void SaveCriteria(EditionFilterContext& context);
void RestoreCriteria(EditionFilterContext& context);
// 1 reads the current set, 2 saves under newName, 3 renames the current set to newName.
bool CriteriaRecord(int mode, EditionFilterContext& context, const QString& newName = {});

// Both act only when the preference "EDIT06" is "O".
void WorkstationPrinter(const QString& key);
void SaveWorkstationPrinter(const QString& key);
// The name of this workstation in SysEditImp.
QString WorkstationName();

} // namespace fo::report
