// The maker's input field: type code and entry format decide what it takes, shows and refuses.
#pragma once

#include "EntryFormat.h"

#include <QLineEdit>
#include <functional>

namespace fo::forms {

// Movement codes the field raises for its host (a grid moves its cursor with them).
namespace move {
constexpr int NextCell = -1;
constexpr int PreviousCell = -2;
constexpr int LineUp = -3;
constexpr int LineDown = -4;
constexpr int PageUp = -5;
constexpr int PageDown = -6;
} // namespace move

class StdSais;

// A window that answers F4 on its lookup fields by name; windows may use the signal instead.
class EntrySearchHost {
public:
    virtual ~EntrySearchHost() = default;
    virtual void Recherche(StdSais* field) = 0;
};

// Private messages a grid sends its field around editing a cell.
namespace msg {
constexpr int StartEditing = 29707; // the field has been placed on a cell
constexpr int StopEditing = 29706; // editing stops (reconfiguration follows)
} // namespace msg

class StdSais : public QLineEdit {
    Q_OBJECT
public:
    explicit StdSais(QWidget* parent = nullptr);

    // The type code (`TypeChamp`), short format (`Format`) and entry format string (`Param`);
    // each change reconfigures the field (length, alignment, echo) and keeps its text.
    void setTypeChamp(int typeChamp);
    int typeChamp() const { return m_typeChamp; }
    void setFormat(const QString& format);
    QString format() const { return m_format; }
    void setParam(const QString& param);
    QString param() const { return m_param; }
    const EntryFormat& entryFormat() const { return m_entry; }

    // The checked value of the text: Null when empty, and also when the text is refused.
    fo::vb::Variant value() const;
    // Shows a value in the field's display form (Null: empty). A date keeps its century for
    // value() while its text is not changed.
    void setValue(const fo::vb::Variant& value);
    // Day, month and year of a date field; false when its text is no date.
    bool dateParts(int& day, int& month, int& year) const;

    // Checks the text; false keeps the error for GetMessageErreur and sets ErreurSaisie.
    bool ValideSaisie();
    QString GetMessageErreur() const { return m_error; }
    bool ErreurSaisie() const { return m_hasError; }
    // The error state of the last field that checked its text (the library's ErreurSaisie).
    static bool lastEntryError();

    // Holds the focus: the field takes it back, keeping ValeurGotFocus from before (a message
    // about its entry is being shown; the window may put that value back).
    void GardeFocus();
    // The text the field had when it last got the focus.
    QString ValeurGotFocus() const { return m_valueOnFocus; }

    // msg::StartEditing takes the text as the value to put back and forgets any error;
    // msg::StopEditing forgets any error.
    void privateMessage(int message);

    int helpContext() const { return m_helpContext; }
    void setHelpContext(int id) { m_helpContext = id; }

    // The arrow-key handling of the library (`GestFleches`): Up and Down move between fields.
    static void setGestFleches(bool on);
    static bool gestFleches();
    // F4 on a date field that asks for no lookup opens the program's date picker on it
    // (none set: F4 does nothing there).
    static void setDatePicker(std::function<void(StdSais* field)> picker);
    // A grid moves its single field itself: Up and Down then only raise deplacement().
    void setArrowsMoveFocus(bool on) { m_arrowsMoveFocus = on; }

signals:
    // F4 on a field whose format asks for a lookup ("RCH", "R"); the window's EntrySearchHost
    // is called too when it has one.
    void recherche();
    void deplacement(int code);
    void gotFocus();
    // After the check on leaving; ErreurSaisie() tells its outcome.
    void lostFocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void reconfigure();
    EntryCheck checked() const;
    void typeCharacter(QChar typed);
    // A choice field's list, dropped down below it as a combo box's.
    void dropDownChoices();

    int m_typeChamp = 0;
    QString m_format;
    QString m_param;
    EntryFormat m_entry;
    QString m_error;
    bool m_hasError = false;
    bool m_keepFocus = false;
    bool m_arrowsMoveFocus = true;
    QString m_valueOnFocus;
    QString m_shownText;
    int m_shownYear = 0;
    int m_helpContext = 0;
    QAction* m_dropDown = nullptr;
};

} // namespace fo::forms
