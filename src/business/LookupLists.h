// The lookup lists: every business list and every search behind an entry field is opened from a
// short code ("LJOURN", "LECHC"): its table, query, title, conditions, buttons and owner.
#pragma once

#include "RecordList.h"
#include "core/windows/ListWindowProtocol.h"

#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>

class QWidget;

namespace fo::business {

// Fills table, title, where clause, help number and database of a code.
void ListTitleAndFilter(const QString& listCode, core::DefListe& list, const QString& filter = {});
// The query of a code; "" for codes without one.
QString ListQuerySql(const QString& listCode);
// The indexes that serve the order of the due-date and payment lists the menus open: their first
// screen is read from the index, never after a sort of the whole table.
void DeclareListIndexes();

// Button strings: selection (in a row) and management (a column, rows can be marked).
QString SelectionButtons();
QString ManagementButtons(const QString& listCode);

// The due-date (10 to 19) and payment (10 to 14) lists' check boxes.
bool IsDueDateList(const QString& listCode);
bool IsPaymentList(const QString& listCode);
// Box states of a list: stored in the company profile, section "COCHES" + code; ticked when none.
std::map<int, bool> LoadListBoxes(const QString& listCode);
void SaveListBoxes(const QString& listCode, const std::map<int, bool>& boxes);
// The boxes' button entries ("10,Soldées,1;...").
QString CheckBoxButtons(const QString& listCode, const std::map<int, bool>& boxes);
// The conditions of the ticked boxes ("" when they add none).
QString DueDateBoxCondition(const std::map<int, bool>& boxes);
QString PaymentBoxCondition(const QString& listCode, const std::map<int, bool>& boxes);
// The box conditions joined to a where clause as " and (...)".
QString JoinBoxCondition(const QString& where, const QString& condition);

// Owners of the management lists, by code ("LJOURN", "LECHC", ...), registered by the subsystem of
// the record class. A new owner is made for every list opened; it lives until the list closes.
using ListOwnerFactory = std::function<std::shared_ptr<core::ListOwner>()>;
void RegisterListOwner(const QString& listCode, ListOwnerFactory factory);
std::shared_ptr<core::ListOwner> MakeListOwner(const QString& listCode);
// Forgets an owner whose list has closed (after the current event).
void ReleaseListOwner(core::ListOwner* owner);

// What the lookup lists need from the program.
struct LookupListServices {
    // CheckTaskAllowed(-2). Empty: allowed.
    std::function<bool()> lookupAllowed;
    // Whether the database of a source letter is open. Empty: its handle in the link state.
    std::function<bool(const QString& letter)> databaseOpen;
    // The company's main linked application code. Empty: the link state's master code.
    std::function<QString()> mainApplication;
    // The list's confirmation of an action on its marked rows, and its printing (list window).
    std::function<bool(core::ListWindow& list, const QString& action, const QString& noun, bool masculine)>
        confirmListAction;
    std::function<void(core::ListWindow& list)> printList;
};
LookupListServices& lookupListServices();

// Fills a management or selection definition; false (with the message shown) when the code has
// no table.
bool BuildLookupList(const QString& listCode, core::DefListe& list, bool selection = false,
    const QString& filter = {}, core::ListOwner* owner = nullptr, bool createIcon = false);
// Opens the list of a code for management or for a selection over parent.
bool ShowLookupList(const QString& listCode, QWidget* parent, bool selection = false,
    const QString& filter = {}, core::ListOwner* owner = nullptr, bool createIcon = false);
// The code behind an entry field (F4), "" when none.
QString LookupListForField(const QString& table, const QString& field, bool byTable = false);
// The user-defined-field editor's table of a list; false (arguments unchanged) for other codes.
bool SupplementTableOfList(const QString& listCode, int& number, QString& table, QString& label);
// A preference defined as code + ";" + filter opens that list for a selection; chosen (when
// given) receives the key of the row validated.
bool ShowPreferenceLookup(const QString& definition, QWidget* parent,
    std::function<void(const vb::Variant& id)> chosen = {});
// A selection list whose validated row goes to chosen; the owner lives until the list closes.
// With create, the list offers its create icon (index 2): the list closes, then create runs.
bool ShowLookupSelection(const QString& listCode, QWidget* parent, const QString& filter,
    std::function<void(const vb::Variant& id)> chosen, std::function<void()> create = {});

class RecordClass;

// A core list window seen as the driving list of a record class.
class ListWindowRecordList final : public RecordList {
public:
    explicit ListWindowRecordList(core::ListWindow& list) : m_list(list) { }
    core::ListWindow& window() const { return m_list; }
    vb::Variant GetID() override { return m_list.GetID(); }
    void MajListe() override { m_list.MajListe(); }
    void MajLigne() override { m_list.MajLigne(); }
    void MovePrevious() override { m_list.MovePrevious(); }
    void MoveNext() override { m_list.MoveNext(); }
    void MoveFirst() override { m_list.MoveFirst(); }
    int NbrSelect() override { return int(m_list.NbrSelect()); }
    int Delete() override { return m_list.Delete(); }
    void SynchroAff(bool on) override { m_list.SynchroAff(on); }
    void PrintList() override;
    bool ConfirmListAction(const QString& action, const QString& noun, bool masculine) override;

private:
    core::ListWindow& m_list;
};

// Owner of a list driven by a record class: hands it the list and the list's calls, and is
// released when its list closes.
template <typename Record> class RecordListOwner : public core::ListOwner {
public:
    Record& record() { return m_record; }
    void FromQELListe(core::ListWindow& list, const QString& listType, int index) override
    {
        if (!m_list || &m_list->window() != &list)
            m_list = std::make_unique<ListWindowRecordList>(list);
        m_record.FromQELListe(m_list.get(), listType, index);
        // A record that keeps its list (a refused closing) keeps its owner too.
        if (index == 1 && !m_record.list())
            ReleaseListOwner(this);
    }

private:
    Record m_record;
    std::unique_ptr<ListWindowRecordList> m_list;
};

// Registers the definitions of every management list so that the main menu opens them by code.
void RegisterLookupListDefinitions();

} // namespace fo::business
