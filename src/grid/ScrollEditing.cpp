// Editing one cell at a time: placing the input field, storing its value, the focus and the host calls.
#include "core/data/ValueHelpers.h"
#include "grid/Scroll.h"
#include "grid/ScrollHost.h"
#include "grid/ScrollInput.h"
#include "grid/ScrollView.h"
#include "platform/vb/Format.h"

using fo::vb::Variant;

namespace fo::grid {

void Scroll::callCelluleGotFocus()
{
    // None of these host wrappers calls the host when there is none or while ModePlacementInitial
    // is set.
    if (m_host && !m_modePlacementInitial)
        m_host->CelluleGotFocus(m_nomScroll);
}

bool Scroll::callCelluleLostFocus()
{
    if (!m_host || m_modePlacementInitial)
        return true;
    // Accepted only when the host returns non-zero and leaves ErrScroll at 0; with no host or
    // during initial placement it always accepts. The CellLost bit is checked by the callers.
    return m_host->CelluleLostFocus(m_nomScroll) != 0 && m_errScroll == 0;
}

void Scroll::callLigneGotFocus()
{
    // Called only under the LineGot bit.
    if (m_host && !m_modePlacementInitial && hasStyle(gridstyle::LineGot))
        m_host->LigneGotFocus(m_nomScroll);
}

bool Scroll::callLigneLostFocus()
{
    // A missing LineLost bit counts as accepted. Otherwise the host must return true and leave
    // ErrScroll at 0.
    if (!m_host || m_modePlacementInitial || !hasStyle(gridstyle::LineLost))
        return true;
    return m_host->LigneLostFocus(m_nomScroll) && m_errScroll == 0;
}

void Scroll::callSetFormatCol(int ligne, Colonne& c)
{
    // The host may change the column it is given; placeInput reads the column's settings right
    // after this call.
    if (m_host && !m_modePlacementInitial && hasStyle(gridstyle::FormatCol))
        m_host->SetFormatCol(m_nomScroll, ligne, c);
}

void Scroll::callSetformatligne(int ligne)
{
    if (m_host && !m_modePlacementInitial && hasStyle(gridstyle::FormatLigne))
        m_host->Setformatligne(m_nomScroll, static_cast<double>(ligne));
}

bool Scroll::validateLine()
{
    // The host's line check comes first. In recordset mode a modified line is then written. When
    // EcritLigne returns non-zero, the line stays marked as modified, so the next attempt writes
    // it again.
    if (!callLigneLostFocus())
        return false;
    if (recordsetMode() && m_lineModified && EcritLigne() != 0)
        return false;
    m_lineModified = false;
    return true;
}

void Scroll::placeInput()
{
    Colonne* c = Col(m_curcol);
    if (!c || !m_input)
        return;
    // The host formats the column first, so the field's type, format, parameter and help follow
    // what the host set for this line.
    callSetFormatCol(m_curlig, *c);
    m_input->setTypeSaisie(c->TypeSaisie());
    m_input->setFormat(c->Format);
    // An empty parameter is cleared too: a previous column's would otherwise govern this one.
    m_input->setParam(c->Param);
    m_input->setHelpId(c->HelpId);
    const Variant value = DonneeL(m_curlig, c->Identifiant);
    // Number columns give the field a numeric value; others give text, with Null or Empty shown as
    // an empty field.
    if (c->TypeSaisie() == entrytype::Number)
        m_input->setNumericValue(fo::core::NumericValue(value));
    else
        m_input->setText(value.isNull() || value.isEmpty() ? QString() : value.toString());
    // A picture column's field is read-only and is not placed over the cell. A Number picture
    // column missing its format or its parameter gets the format "2.0".
    if (c->isPicture()) {
        if (c->TypeSaisie() == entrytype::Number && (c->Format.isEmpty() || c->Param.isEmpty()))
            m_input->setFormat(QStringLiteral("2.0"));
        m_input->setReadOnly(true);
    } else {
        m_input->setReadOnly(false);
        const QRect box = inputBox(m_curlig - m_firstVisible + 1, m_curcol);
        m_input->place(box.left(), box.top(), box.width(), box.height());
    }
    // The cell holds the choice's letter; the field shows its caption, as the cell does.
    if (c->TypeSaisie() == entrytype::Choice)
        m_input->setChoiceKey(value.isNull() || value.isEmpty() ? QString() : value.toString());
    // While this flag is set, leaveCell, TraitementLostFocus and ActiveComplement validate and
    // store the field.
    m_inputOnCell = true;
    m_input->privateMessage(inputmsg::StartEditing);
}

void Scroll::storeInput()
{
    // Editing always stops here, but nothing is stored when there is no current column or no
    // current line. The value is converted by entry type and written to the current line.
    if (!m_input)
        return;
    m_input->privateMessage(inputmsg::StopEditing);
    Colonne* c = Col(m_curcol);
    if (!c || m_curlig < 1)
        return;
    Variant value;
    switch (c->TypeSaisie()) {
    case entrytype::Number:
        value = m_input->numericValue();
        break;
    case entrytype::Date: {
        int day = 0, month = 0, year = 0;
        m_input->dateParts(day, month, year);
        // A missing day or month leaves the value default-constructed, and that is what gets
        // stored.
        if (day == 0 || month == 0)
            break;
        const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
        // Each part is padded to two digits: 5, 3 and 24 give "05/03/24". A four-digit year stays
        // whole. When FixDateCentury gives Null, this raw text is stored instead of a date.
        const QString text = two(day) + QLatin1Char('/') + two(month) + QLatin1Char('/') + two(year);
        // Two-digit years take the program's one century rule, as sorting reads them back.
        const Variant date = fo::core::FixDateCentury(text);
        const QString format = c->displayFormat();
        if (date.isNull())
            value = text;
        else
            value = format.isEmpty() ? date : Variant(fo::vb::Format(date, format));
        break;
    }
    case entrytype::Choice:
        // A choice holds the letter of its caption, as the host set it.
        value = m_input->choiceKey();
        break;
    default:
        value = m_input->text();
        break;
    }
    setDonneeL(m_curlig, c->Identifiant, value);
}

bool Scroll::leaveCell()
{
    // Without editing there is no value to keep. The stop message is skipped for cause ToHeader,
    // and the highlight is hidden unless suspended.
    if (!m_editing) {
        if (m_input && m_cause != cause::ToHeader)
            m_input->privateMessage(inputmsg::StopEditing);
        if (m_view && !m_highlightSuspended)
            m_view->showHighlight(false);
        return true;
    }
    if (!m_dansScroll || !m_inputOnCell || !m_input || !Col(m_curcol))
        return true;
    const Colonne* c = Col(m_curcol);
    // Under cause Delete, the text is not validated and a change does not mark the line as
    // modified.
    if (m_cause != cause::Delete && !c->isPicture()) {
        // A text the field refuses is never stored as something else: the cursor stays.
        QString error;
        if (!m_input->validate(error)) {
            showMessage(QStringLiteral("!#") + error, EntryErrorTitle);
            m_input->takeFocus();
            return false;
        }
    }
    const Variant stored = DonneeL(m_curlig, c->Identifiant);
    // The comparison is made before storing: numbers by numeric value, choices by their letter,
    // others by text. A stored Null or Empty counts as an empty string.
    const bool changed = c->TypeSaisie() == entrytype::Number
        ? fo::core::NumericValue(stored) != m_input->numericValue()
        : (stored.isNull() || stored.isEmpty() ? QString() : stored.toString())
            != (c->TypeSaisie() == entrytype::Choice ? m_input->choiceKey() : m_input->text());
    if (changed && m_cause != cause::Delete)
        m_lineModified = true;
    storeInput();
    if (hasStyle(gridstyle::CellLost) && m_inCell) {
        m_inCell = false;
        // On refusal the value is already stored; the field starts editing again on the same cell.
        if (!callCelluleLostFocus()) {
            m_inCell = true;
            m_input->privateMessage(inputmsg::StartEditing);
            return false;
        }
    }
    m_input->moveOutOfSight();
    m_inputOnCell = false;
    redrawCell(m_curlig, m_curcol);
    return true;
}

bool Scroll::enterCell()
{
    // Editing is not recomputed during initial placement or under cause Delete.
    if (m_curcol == 0)
        m_curcol = 1;
    if (!m_modePlacementInitial && m_cause != cause::Delete)
        recomputeEditing();
    if (m_editing) {
        const Colonne* c = Col(m_curcol);
        // A column that cannot be edited gives way to the next editable one to its right, else to
        // the first. For example, with columns 2 and 4 editable and the cursor on 5, nextEditable
        // gives 0, so column 2 is used.
        if (!c || !c->isEditable()) {
            int next = nextEditable(m_curcol);
            if (next == 0)
                next = firstEditable();
            m_curcol = next;
        }
        placeInput();
        if (hasStyle(gridstyle::CellGot) && !m_inCell) {
            m_inCell = true;
            callCelluleGotFocus();
            // An error set by the host's CelluleGotFocus returns false before ForcerSortie.
            if (m_errScroll != 0)
                return false;
        }
    } else {
        if (m_input) {
            m_input->setTypeSaisie(entrytype::Text);
            m_input->privateMessage(inputmsg::StartEditing);
        }
        m_highlightSuspended = false;
        if (m_view)
            m_view->showHighlight(true);
    }
    // Under its bit, ForcerSortie is called each time a cell is entered, in both modes.
    if (hasStyle(gridstyle::ForcerSortie) && m_host && !m_modePlacementInitial)
        m_host->ForcerSortie(m_nomScroll);
    return true;
}

bool Scroll::GotFocus()
{
    // On the grid's first entry, a cause other than Setup, Mouse, Saisie, Insert or Delete sends
    // the cursor to the first editable column. With NoNewLine, at most one line and no data,
    // editing is turned off.
    if (m_modePlacementInitial)
        return true;
    if (!m_dansScroll) {
        m_dansScroll = true;
        const int c = m_cause;
        if (c != cause::Setup && c != cause::Mouse && c != cause::Saisie && c != cause::Insert
            && c != cause::Delete) {
            if (m_curlig == 0)
                m_curlig = 1;
            if (hasStyle(gridstyle::NoNewLine) && m_curMaxLigne <= 1 && !m_dataPresent) {
                m_editing = false;
                m_dataPresent = false;
            }
            if (m_curMaxLigne == 0)
                m_curMaxLigne = 1;
            m_curcol = firstEditable();
        }
    }
    if (m_curlig == 0)
        m_curlig = 1;
    if (m_curMaxLigne == 0)
        m_curMaxLigne = 1;
    if (m_curcol == 0) {
        m_curcol = firstEditable();
        recomputeEditing();
    }
    // Editing needs an editable current column; when there is none, editing is turned off.
    if (m_editing && !(Col(m_curcol) && Col(m_curcol)->isEditable())) {
        m_curcol = firstEditable();
        if (m_curcol == 0)
            m_editing = false;
    }
    if (recordsetMode() && m_bufferLine != m_curlig)
        loadBuffer(m_curlig);
    callSetformatligne(m_curlig);
    redrawLine(m_curlig);
    callLigneGotFocus();
    // An error set by the host's LigneGotFocus stops here without placing the field, yet still
    // returns true.
    if (m_errScroll != 0)
        return true;
    if (m_editing) {
        // Under cause Saisie the field is not placed again here.
        if (m_cause != cause::Saisie) {
            placeInput();
            if (hasStyle(gridstyle::CellGot) && !m_inCell) {
                m_inCell = true;
                callCelluleGotFocus();
            }
        }
    } else {
        m_highlightSuspended = false;
        if (m_view)
            m_view->showHighlight(true);
    }
    if (m_editing && m_input && m_input->isUsable())
        m_input->takeFocus();
    return true;
}

void Scroll::SetFocus()
{
    GotFocus();
    // Unlike GotFocus, which stops early when ErrScroll is set, this always hands the focus to a
    // usable field while editing.
    if (m_input && m_input->isUsable() && m_editing)
        m_input->takeFocus();
}

bool Scroll::SaisieLostFocus(bool focusLeftGrid)
{
    // False when the focus stays in the grid or the grid was not entered. Otherwise the grid
    // commits through TraitementLostFocus, then stops editing and tells the host through
    // SortieScroll.
    if (!focusLeftGrid || !m_dansScroll)
        return false;
    if (!TraitementLostFocus())
        return false;
    if (m_input)
        m_input->privateMessage(inputmsg::StopEditing);
    if (m_host)
        m_host->SortieScroll(m_nomScroll);
    return true;
}

bool Scroll::TraitementLostFocus()
{
    if (m_editing && m_inputOnCell && m_input && Col(m_curcol)) {
        QString error;
        if (!Col(m_curcol)->isPicture() && !m_input->validate(error)) {
            showMessage(QStringLiteral("!#") + error, EntryErrorTitle);
            m_input->takeFocus();
            return false;
        }
        const Variant stored = DonneeL(m_curlig, Col(m_curcol)->Identifiant);
        // For every entry type, this compares the stored text with the field's text.
        if ((stored.isNull() || stored.isEmpty() ? QString() : stored.toString()) != m_input->text())
            m_lineModified = true;
        storeInput();
        if (hasStyle(gridstyle::CellLost) && m_inCell) {
            m_inCell = false;
            if (!callCelluleLostFocus()) {
                m_inCell = true;
                m_input->takeFocus();
                placeInput();
                return false;
            }
        }
        m_input->moveOutOfSight();
        m_inputOnCell = false;
        redrawCell(m_curlig, m_curcol);
        // The line is checked after the cell is left. A refusal puts the field back on the cell,
        // with the cell marked as entered.
        if (!validateLine()) {
            m_inCell = true;
            m_input->takeFocus();
            placeInput();
            return false;
        }
    } else {
        if (!validateLine())
            return false;
        if (m_view && !m_highlightSuspended)
            m_view->showHighlight(false);
    }
    m_lineModified = false;
    // Because cause becomes Setup, the next GotFocus keeps the current line and column instead of
    // resetting them.
    m_cause = cause::Setup;
    m_dansScroll = false;
    return true;
}

} // namespace fo::grid
