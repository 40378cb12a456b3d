// The criteria services of the report-selection windows.
#include "report/ui/EditionFilterContext.h"

#include "app/company/CompanySession.h"
#include "app/shared/SharedUtilityServices.h"
#include "core/windows/ListWindowProtocol.h"
#include "core/stations/StationState.h"
#include "core/ui/ShowMessage.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "report/criteria/EditionCriteria.h"
#include "report/criteria/EditionCriteriaStore.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"
#include "report/ui/FrmSauvDonnees.h"
#include "report/ui/frmParaMasque.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>

namespace fo::report {

namespace {

// A function-local static that is created on first use; it holds an empty function until
// setEditionFilterFactory is called, and callers test it for that.
EditionFilterFactory& filterFactory()
{
    static EditionFilterFactory factory;
    return factory;
}

// Asked of the company session on every call, so each store opens on the current company database.
std::shared_ptr<dao::Database> companyDatabase()
{
    return app::companySession().companyDatabase();
}

// Controls of the state text: entry fields, check boxes, lists, combo boxes and option
// buttons, in the window's creation order. A control array element carries its index in the
// property "index" and its array's name as object name.
QList<QWidget*> criteriaControls(QWidget* window)
{
    QList<QWidget*> controls;
    // findChildren searches every descendant. Controls without an object name can't form a key, so
    // they are skipped.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty())
            continue;
        // The line edit inside a combo box is skipped, so the combo's value is not stored a second
        // time as a separate field.
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QListWidget*>(w)
            || qobject_cast<QComboBox*>(w) || qobject_cast<QRadioButton*>(w))
            controls << w;
    }
    return controls;
}

QString keyOf(QWidget* w)
{
    // When there is no "index" property, -1 is passed, which keeps a lone control apart from the
    // elements of a control array.
    const QVariant index = w->property("index");
    return CriteriaKey(w->objectName(), index.isValid() ? index.toInt() : -1);
}

QString valueOf(QWidget* w)
{
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        // For lstParam the item's UserRole data is stored, or "0" when no item is current; any
        // other list stores its row number, which is -1 when none is selected.
        if (w->objectName().compare(QLatin1String("lstParam"), Qt::CaseInsensitive) == 0) {
            const QListWidgetItem* item = list->currentItem();
            return item ? item->data(Qt::UserRole).toString() : QStringLiteral("0");
        }
        return QString::number(list->currentRow());
    }
    if (auto* check = qobject_cast<QCheckBox*>(w))
        return check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto* radio = qobject_cast<QRadioButton*>(w))
        return radio->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentData().isValid() ? combo->currentData().toString() : combo->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    return {};
}

void setValueOf(QWidget* w, const QString& value)
{
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        if (w->objectName().compare(QLatin1String("lstParam"), Qt::CaseInsensitive) == 0) {
            // The matching item is chosen by its UserRole data, and the loop does not stop, so the
            // last match wins; with no match the current row is left unchanged.
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->data(Qt::UserRole).toString() == value)
                    list->setCurrentRow(i);
            return;
        }
        // Text that is not a number converts to 0 and selects the first row.
        list->setCurrentRow(value.toInt());
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
        check->setChecked(value.toInt() != 0);
    } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        radio->setChecked(value.toInt() != 0);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // Data is tried before text, the same order valueOf uses; if neither matches, only an
        // editable combo shows the value.
        int i = combo->findData(value);
        if (i < 0)
            i = combo->findText(value);
        if (i >= 0)
            combo->setCurrentIndex(i);
        else if (combo->isEditable())
            combo->setEditText(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(value);
    }
}

void setFilterPicture(EditionFilterContext& context)
{
    if (!context.filterButton)
        return;
    // The button shows whether the filter holds any data, through its "ImageType" property and a
    // bold font; with no filter it shows the not-set state.
    const bool set = context.filter && context.filter->IsDataInFiltre();
    context.filterButton->setProperty("ImageType", set ? 19 : 18);
    QFont font = context.filterButton->font();
    font.setBold(set);
    context.filterButton->setFont(font);
}

void ensureFilter(EditionFilterContext& context)
{
    // Creates the filter only once per context, and only when a factory is installed; a new filter
    // is configured with the context's sort and table settings before any use.
    if (context.filter || !filterFactory())
        return;
    context.filter = filterFactory()();
    if (context.filter)
        context.filter->configure(context.oneTableSort, context.sortHidden, context.sortField, context.table,
                                  context.window);
}

} // namespace

void setEditionFilterFactory(EditionFilterFactory factory)
{
    // Contexts that already have a filter keep it; only later calls to ensureFilter use the new
    // factory.
    filterFactory() = std::move(factory);
}

bool CheckCriteriaSyntax(QLineEdit* field, int maxLength, bool digitsOnly, bool signsAllowed)
{
    const CriteriaCheck check = CheckCriteriaText(field->text(), maxLength, digitsOnly, signsAllowed);
    // The field is rewritten only when CheckCriteriaText has changed the text.
    if (field->text() != check.text)
        field->setText(check.text);
    if (!check.ok)
        core::ShowMessage(check.message, QStringLiteral("Erreur de saisie"));
    return check.ok;
}

QString CriteriaToSql(QLineEdit* field, const QString& table, const QString& fieldName, bool prefixMatch,
                      bool numeric, int fieldLength)
{
    return CriteriaToSql(field->text(), table, fieldName, prefixMatch, numeric, fieldLength);
}

QString PickListSelection(core::ListWindow& list)
{
    // The id of the current row: the first of GetIDs when there are any, otherwise GetID.
    auto idText = [&list]() {
        const std::vector<vb::Variant> ids = list.GetIDs();
        return ids.empty() ? list.GetID().toString() : ids.front().toString();
    };
    // With nothing marked, the current row's id is returned, or "Tout" when that id is empty.
    if (list.NbrSelect() <= 0) {
        const QString id = idText();
        return id.isEmpty() ? QStringLiteral("Tout") : id;
    }
    QStringList ids;
    // Walks every row from the first, collecting the id of each row whose bookmark is marked; the
    // list is left at EOF afterwards.
    list.MoveFirst();
    while (!list.isEOF()) {
        dao::Recordset* rs = list.GetRcs();
        if (rs && list.IsMarque(rs->Bookmark()))
            ids << idText();
        list.MoveNext();
    }
    int retained = -1;
    const QString text = PickListText(ids, &retained);
    // A non-negative count set by PickListText triggers a warning under "Piochage".
    if (retained >= 0)
        core::ShowMessage(PickListWarning(retained), QStringLiteral("Piochage"));
    return text;
}

QString CriteriaControlsToText(QWidget* window, const QString& exclusions)
{
    QList<CriteriaEntry> entries;
    const QList<QWidget*> controls = criteriaControls(window);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QWidget* w = controls.at(i);
        const QVariant tab = w->property("tabIndex");
        // Exclusions are matched against the control's "tabIndex" property when it has one,
        // otherwise against its position among the collected controls.
        if (IsExcludedTabIndex(exclusions, tab.isValid() ? tab.toInt() : int(i)))
            continue;
        entries.append({ keyOf(w), valueOf(w) });
    }
    return CriteriaStateText(entries);
}

void TextToCriteriaControls(QWidget* window, const QString& text)
{
    QHash<QString, QString> values;
    // QHash::insert replaces, so for a repeated key the last entry wins; controls with no entry
    // keep their current value.
    for (const CriteriaEntry& e : ParseCriteriaStateText(text))
        values.insert(e.first, e.second);
    for (QWidget* w : criteriaControls(window)) {
        const auto it = values.constFind(keyOf(w));
        if (it != values.constEnd())
            setValueOf(w, *it);
    }
}

QString FilterTagsToText(const EditionFilterContext& context)
{
    // Written as the reader decodes it: a "|" or "%" in a tag would otherwise come back cut or changed.
    QList<CriteriaEntry> entries;
    // All six tags are always written, with empty values when there is no filter, so the text
    // always carries Tag 0 to Tag 5.
    for (int i = 0; i <= 5; ++i)
        entries.append({ QStringLiteral("Tag %1").arg(i), context.filter ? context.filter->tag(i) : QString() });
    return CriteriaStateText(entries);
}

void TextToFilterTags(EditionFilterContext& context, const QString& text)
{
    if (!context.filter)
        return;
    for (const CriteriaEntry& e : ParseCriteriaStateText(text)) {
        // Only the keys "Tag 0" to "Tag 5" are applied; any other entry is ignored. The static
        // pattern is compiled once.
        static const QRegularExpression tagKey(QStringLiteral("^Tag ([0-5])$"));
        const QRegularExpressionMatch m = tagKey.match(e.first);
        if (m.hasMatch())
            context.filter->setTag(m.captured(1).toInt(), e.second);
    }
}

bool CreateEditionTables()
{
    return EditionCriteriaStore(companyDatabase()).CreateEditionTables();
}

void LoadDefaultCriteria(EditionFilterContext& context)
{
    // The filter is created first so that the filter part of the default set has a window to land
    // in; when there is no default set, nothing changes.
    ensureFilter(context);
    EditionCriteriaStore store(companyDatabase());
    if (const std::optional<SavedCriteria> def = store.defaultSet(context.reportType)) {
        context.currentName = def->Nom;
        CriteriaRecord(1, context);
    }
}

void ShowEditionFilter(EditionFilterContext& context)
{
    ensureFilter(context);
    // With no factory installed there is no filter, so the user gets an information message
    // instead.
    if (!context.filter) {
        core::ShowMessage(QStringLiteral("i#Le filtre et le tri des éditions arrivent avec une version ultérieure "
                                         "du logiciel."),
                          QStringLiteral("Filtre"));
        return;
    }
    context.filter->showAndWait();
    // Runs after the modal window closes, so the button shows the filter's new state.
    setFilterPicture(context);
}

void ReleaseEditionFilter(EditionFilterContext& context)
{
    // Destroys the filter and clears both widget pointers, leaving the context with nothing to
    // show or read.
    context.filter.reset();
    context.window = nullptr;
    context.filterButton = nullptr;
}

void SaveCriteria(EditionFilterContext& context)
{
    int answer = 0;
    QString name;
    {
        // The dialog is a child of the window: gone before the window's controls are read, so
        // its own entry field never lands in the saved set.
        FrmSauvDonnees window(context.window);
        answer = window.Execute(context.reportType, context.currentName);
        name = window.name();
    }
    // Answer 1 saves under the typed name (mode 2), answer 2 renames the current set (mode 3), and
    // any other answer does nothing.
    if (answer == 1)
        CriteriaRecord(2, context, name);
    else if (answer == 2)
        CriteriaRecord(3, context, name);
}

void RestoreCriteria(EditionFilterContext& context)
{
    EditionCriteriaStore store(companyDatabase());
    frmParaMasque window(store, context.window);
    const QString name = window.Execute(context.reportType);
    // An empty name means nothing was chosen, and the current name is kept.
    if (name.isEmpty())
        return;
    context.currentName = name;
    CriteriaRecord(1, context);
}

bool CriteriaRecord(int mode, EditionFilterContext& context, const QString& newName)
{
    EditionCriteriaStore store(companyDatabase());
    // Printers are remembered per report and set: report type "Ventes" with set "Mensuel" gives
    // the key "Ventes@Mensuel".
    const QString printerKey = context.reportType + QLatin1Char('@');
    if (mode == 1) {
        // Mode 1 fails without touching any control when the current name has no saved set.
        const std::optional<SavedCriteria> set = store.find(context.reportType, context.currentName);
        if (!set)
            return false;
        // Masque fills the window's controls, Filtre fills the filter window's controls, and Tag
        // fills the filter's six tags.
        if (context.window)
            TextToCriteriaControls(context.window, set->Masque);
        if (context.filter) {
            TextToCriteriaControls(context.filter->widget(), set->Filtre);
            TextToFilterTags(context, set->Tag);
        }
        if (context.filterButton) {
            if (context.filter)
                context.filter->TesterBtnQelliste();
            setFilterPicture(context);
        }
        if (context.noPrinterMemory == 0)
            WorkstationPrinter(printerKey + context.currentName);
        return true;
    }
    // In mode 2 the current name becomes newName before the write, so write receives newName as
    // both names; mode 3 passes the old name and newName.
    if (mode == 2)
        context.currentName = newName;
    SavedCriteria set;
    set.Type = context.reportType;
    set.Masque = context.window ? CriteriaControlsToText(context.window, context.exclusions) : QString();
    set.Filtre = context.filter ? CriteriaControlsToText(context.filter->widget()) : QString();
    set.Tag = FilterTagsToText(context);
    if (!store.write(context.currentName, newName, set))
        return false;
    context.currentName = newName;
    // The printer is remembered under the key of the name the set now has.
    if (context.noPrinterMemory == 0)
        SaveWorkstationPrinter(printerKey + newName);
    return true;
}

QString WorkstationName()
{
    // For station number "3" this gives "Poste 3".
    return QStringLiteral("Poste ") + core::stationState().stationNumber;
}

void WorkstationPrinter(const QString& key)
{
    if (app::sharedUtilityServices().GetPref(QStringLiteral("EDIT06")).trimmed().toUpper() != QLatin1String("O"))
        return;
    EditionCriteriaStore store(companyDatabase());
    const std::optional<PrinterTriple> remembered = store.printer(key, WorkstationName());
    PrinterList* list = reportServices().printers;
    if (remembered && list) {
        for (const PrinterTriple& p : list->printers()) {
            // The first listed printer with the same name and a port that matches without regard
            // to case becomes the engine's printer.
            if (p.name == remembered->name && p.port.compare(remembered->port, Qt::CaseInsensitive) == 0) {
                reportEngine().setPrinter(p);
                return;
            }
        }
    }
    // A remembered printer that is no longer listed, or that can't be checked because there is no
    // list, is reported once and forgotten. The engine then falls back to the default printer, or
    // to an empty PrinterTriple when there is no list.
    if (remembered) {
        core::ShowMessage(QStringLiteral("!#L'imprimante mémorisée n'existe plus,@ l'imprimante par défaut est "
                                         "sélectionnée."));
        store.forgetPrinter(key, WorkstationName());
    }
    reportEngine().setPrinter(list ? list->defaultPrinter() : PrinterTriple());
}

void SaveWorkstationPrinter(const QString& key)
{
    if (app::sharedUtilityServices().GetPref(QStringLiteral("EDIT06")).trimmed().toUpper() != QLatin1String("O"))
        return;
    PrinterTriple printer = reportEngine().printer();
    // An engine printer with no name is stored as the default printer instead.
    if (printer.name.isEmpty() && reportServices().printers)
        printer = reportServices().printers->defaultPrinter();
    EditionCriteriaStore(companyDatabase()).savePrinter(key, WorkstationName(), printer);
}

} // namespace fo::report
