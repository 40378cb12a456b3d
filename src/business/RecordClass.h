// The operation set shared by the record classes (journals, usual banks, due dates, payments):
// init modes, the changed flag, write results, error texts and messages, the entry window and
// its wait, the list window that drives the object, and the user-defined fields.
#pragma once

#include "app/shared/ExtraFields.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QObject;

namespace fo::dao {
class Recordset;
}
namespace fo::vb {
class RuntimeError;
}

namespace fo::business {

class RecordList;
class RecordTransaction;
class RecordWindow;

// Results of Maj.
inline constexpr int MajFailed = 1;
inline constexpr int MajWritten = 2;
inline constexpr int MajReplaced = 3;

class RecordClass {
public:
    // Init modes.
    static constexpr int ModeRead = 0;
    static constexpr int ModeNew = 1;
    static constexpr int ModeCopy = 2;
    static constexpr int ModeNewFree = 3;

    virtual ~RecordClass();

    int FlagInit() const { return m_mode; }
    bool changed() const { return m_changed; }
    void setChanged(bool changed) { m_changed = changed; }

    // The last error or refusal text with its line breaks as "@"; read and cleared.
    QString Meserreur();
    // The same without clearing it.
    QString Erreur() const { return m_error; }
    // The run-time error number behind the last error (3026: the disk is full); 0 for a refusal.
    int ErreurNumero() const { return m_errorNumber; }
    void SetMessage(bool on) { m_messages = on; }
    bool messagesOn() const { return m_messages; }
    void setClientQel(bool on) { m_clientQel = on; }
    bool ClientQel() const { return m_clientQel; }
    int indexBouton() const { return m_indexBouton; }
    void setIndexBouton(int index) { m_indexBouton = index; }

    // User-defined fields: their number and values as texts.
    int vRubSupMax() const { return int(m_extraFields.size()); }
    QString vRubSup(int i) const;
    void setVRubSup(int i, const vb::Variant& value);
    // Label and input settings of the user-defined fields for the entry window.
    std::vector<app::ExtraFieldControl> RubSupInit(int charWidth);

    // Opens the entry window on the loaded record and waits until it is left.
    void Affiche(QObject* parent);
    // The entry window while it is open.
    RecordWindow* window() const { return m_window.get(); }
    void FermeFenetres();

    // The list window's buttons (index) and notifications (-1 current row changed, ...).
    virtual void FromQELListe(RecordList* list, const QString& listType, int index) = 0;
    // Report messages; the record classes answer none.
    virtual vb::Variant FROMQELIMPR(const vb::Variant& message = {}, const vb::Variant& args = {});

    // The table of the record.
    virtual QString NomTable() const = 0;

    RecordList* list() const { return m_list; }
    void setList(RecordList* list) { m_list = list; }

    // Whose rights this object's writes are checked against: a linked program's user, never the
    // keyboard user's. Empty: the user logged in at the keyboard.
    using RightsCheck = std::function<bool(int right)>;
    void setRightsCheck(RightsCheck check) { m_rightsCheck = std::move(check); }
    const RightsCheck& rightsCheck() const { return m_rightsCheck; }

protected:
    // className: "ClsJou", "ClsReg"... in error titles; maxExtraFields: how many are handled.
    RecordClass(QString className, int maxExtraFields);

    // Sets a value and the changed flag when it differs.
    template <typename T> void setField(T& field, const T& value)
    {
        if (!(field == value)) {
            field = value;
            m_changed = true;
        }
    }
    void setDateField(vb::Variant& field, const vb::Variant& value);

    // Stores a trapped error under "<class> (<operation>)" and shows it when messages are on.
    void trapError(const QString& operation, const vb::RuntimeError& error);
    void trapError(const QString& operation, int number, const QString& text);
    // A refusal: kept for Meserreur, shown with "!#" and the title when messages are on.
    void refuse(const QString& text, const QString& title);
    void setError(const QString& text) { m_error = text; }
    // Right n for whoever drives the object (without a word).
    bool rightGranted(int right) const;
    int ask(const QString& text, const QString& title, const QString& buttons);
    // False, the refusal kept for Meserreur, when the write's transaction could not begin.
    bool writeBegun(const RecordTransaction& transaction);
    // A write that failed without a reason of its own takes the one the engine gave when it
    // refused an update or the commit (a full disk, a file cut or replaced, another station's
    // change) since forgetRefusedWrite: the error text never stays empty with messages off. With
    // messages on the engine's error was shown already.
    void forgetRefusedWrite();
    void keepRefusedWriteReason(const QString& operation);
    // A new record whose key exists already: m_error names it (text) and, with messages on, the
    // user confirms replacing it; without messages the answer is no.
    bool confirmReplace(const QString& text);

    // Previous or next record: through the driving list when there is one, else the table row
    // before or after key (open gives the table on its index); load reads that row's code into
    // the object, which the entry window then shows.
    void stepRecord(bool forward, const QString& key,
        const std::function<std::unique_ptr<dao::Recordset>()>& open, const std::function<void(const QString&)>& load);
    // The list buttons every record class answers alike: -1 (another row), 2 new, 3 modify,
    // 5 copy, 6 print; init loads the record (empty id: a new one) with a mode or the default.
    // False for any other index.
    bool answerListButton(
        RecordList* list, int index, const std::function<bool(const QString&, std::optional<int>)>& init);

    // User-defined fields of the table behind the recordset (the positions of "Supplement" fields).
    void listExtraFields(const dao::Recordset& recordset);
    void clearExtraValues();
    void readExtraValues(const dao::Recordset& recordset);
    // Every field (allTypes) or only double, date and text fields.
    void writeExtraValues(dao::Recordset& recordset, bool allTypes) const;

    // The window Affiche opens, and what follows a validated window: true to show a fresh record
    // in the same window (the object reloaded), false to close it.
    virtual QString entryWindowName() const = 0;
    virtual bool continueAfterValidation() { return false; }
    virtual void afterWindowClosed() { }

    QString m_className;
    int m_mode = ModeRead;
    bool m_changed = false;
    bool m_messages = true;
    bool m_clientQel = false;
    int m_indexBouton = 0;
    QString m_error;
    int m_errorNumber = 0;
    RecordList* m_list = nullptr;
    std::shared_ptr<RecordWindow> m_window;
    RightsCheck m_rightsCheck;

private:
    struct ExtraField {
        int position = 0;
        QString name;
        int type = 0;
    };
    int m_maxExtraFields;
    int m_afficheGeneration = 0;
    std::vector<ExtraField> m_extraFields;
    QStringList m_extraValues;
    // The user date fields as read: their text and stored value, by field.
    QHash<int, std::pair<QString, vb::Variant>> m_extraDatesRead;
};

} // namespace fo::business
