// Moving the cursor by movement code, line or column, with the refusals and the host's line calls.
#include "core/data/DataAccess.h"
#include "grid/Scroll.h"
#include "grid/ScrollDialogs.h"
#include "grid/ScrollHost.h"
#include "grid/ScrollInput.h"
#include "grid/ScrollView.h"

#include <algorithm>

namespace fo::grid {

// Turns each cursor request into a call of Deplacement, which checks refused, leaves the current
// cell, moves the column or the line and enters the new cell. Line changes go through moveLine: it
// fires the host's lost-focus call and writes a modified recordset line. It then inserts, deletes
// or picks a target line, scrolls that line into view with makeVisible, and fires the formatting
// and got-focus calls. m_cause records why the cursor moved, so callers set it before moving.
// setCurlig and setCurcol first deal with the complement window when it is open.
void Scroll::setCurlig(int ligne)
{
    // An open complement window is validated before the grid line changes.
    if (m_complementOpen && m_complement)
        m_complement->pressValidate();
    m_cause = cause::Curlig;
    Deplacement(0, ligne);
}

void Scroll::setCurcol(const QString& identifiant)
{
    m_cause = cause::Curcol;
    // While the complement window is open it gets the column first. Only when CurColonne returns
    // false is the grid column moved, and the complement is validated after that.
    if (m_complementOpen && m_complement) {
        if (m_complement->CurColonne(identifiant))
            return;
        Deplacement(0, std::nullopt, identifiant);
        m_complement->pressValidate();
        return;
    }
    // A column shown only in the complement window opens that window on it.
    const int pos = GetNumCol(identifiant, false);
    // Picture columns, zero-width columns and columns also located in the grid take the normal
    // grid path below.
    if (const Colonne* c = Col(pos); c && hasStyle(gridstyle::Complement)
        && !(c->Localisation & location::Grid) && (c->Localisation & location::Complement) && c->Largeur != 0
        && !c->isPicture()) {
        ActiveComplement(c->Identifiant);
        return;
    }
    Deplacement(0, std::nullopt, identifiant);
}

bool Scroll::MoveCellule(int ligne, const QString& colonne)
{
    m_cause = cause::MoveCellule;
    return Deplacement(0, ligne, colonne);
}

bool Scroll::Insere()
{
    return Deplacement(movement::Insert);
}

bool Scroll::Supprime()
{
    return Deplacement(movement::Delete);
}

// Returns true when the movement code cannot apply at the current position, before any cell is
// left; ligne is not consulted. Codes not listed here are never refused.
bool Scroll::refused(int code, std::optional<int> ligne)
{
    (void)ligne;
    const bool upToHeader = hasStyle(gridstyle::UpToHeader);
    const bool noNewLine = hasStyle(gridstyle::NoNewLine);
    const int maxligne = effectiveMaxligne();
    switch (code) {
    case movement::NextCell:
        return m_editing && IsLastSaisissable(m_curcol) && (m_curlig >= m_curMaxLigne || m_curlig >= maxligne)
            && (noNewLine || m_curlig >= maxligne);
    case movement::PreviousCell:
        return m_curlig == 1 && !upToHeader && (!m_editing || FirstSaisissable(m_curcol));
    case movement::LineUp:
    case movement::PageUp:
        return m_curlig == 1 && !upToHeader;
    case movement::FirstLine:
        return m_curlig == 1;
    case movement::PageDown:
    case movement::LastLine:
        return m_curlig >= m_curMaxLigne;
    case movement::FirstCell:
        return m_curlig == 1 && m_dansScroll && m_curcol == firstEditable();
    case movement::LineDown:
        // LineDown at the effective maximum beeps and is refused. Below it, leaving the last line
        // is refused only under NoNewLine.
        if (m_curlig >= maxligne) {
            if (m_view)
                m_view->beep();
            return true;
        }
        return m_curlig >= m_curMaxLigne && noNewLine;
    // Insert adds a line, so it is refused under NoNewLine at the last line, and with a message
    // once the line count has reached the maximum.
    case movement::Insert:
        if (m_curlig >= m_curMaxLigne && noNewLine)
            return true;
        if (m_curMaxLigne >= maxligne) {
            showMessage(QStringLiteral("i#Nombre de ligne maximum atteint !"), QStringLiteral("Attention"));
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Mouvement 0 means only a line and/or column target; other codes move relative to the cursor.
// Returns false when the move is refused or a leave, line or enter step fails. A refused line move
// puts the cursor back on a cell.
bool Scroll::Deplacement(int mouvement, std::optional<int> ligne, const QString& colonne, int value)
{
    if (mouvement == movement::Sort) {
        // Line 1 first: the typed value is stored and the line validated before the lines move.
        const int column = NumColSurvol;
        m_cause = cause::Mouse;
        if (!leaveCell())
            return false;
        if (!moveLine(m_curlig == 1 ? movement::Validate : movement::GoToLine, 1)) {
            if (m_editing) {
                m_inCell = true;
                placeInput();
            }
            return false;
        }
        TriScroll(column, value);
        m_cause = cause::Mouse;
        return enterCell();
    }
    if (refused(mouvement, ligne))
        return false;
    // A nonzero movement code is itself stored as the cause. Mouvement 0 keeps the cause set by
    // the caller, such as Curlig or MoveCellule.
    if (mouvement != 0)
        m_cause = mouvement;
    if (mouvement == movement::GoToLine && ligne && *ligne > m_curMaxLigne && hasStyle(gridstyle::NoNewLine))
        ligne = m_curMaxLigne;

    if (hasStyle(gridstyle::UpToHeader) && m_curlig == 1
        && ((mouvement == movement::PreviousCell && (!m_editing || FirstSaisissable(m_curcol)))
            || mouvement == movement::LineUp || mouvement == movement::PageUp)) {
        m_cause = cause::ToHeader;
        if (!leaveCell())
            return false;
        if (m_host && !m_modePlacementInitial)
            m_host->RetourEntete2(m_nomScroll);
        return true;
    }

    // The current cell is left before any cursor change; if leaving fails, nothing moves.
    if (!leaveCell())
        return false;

    // A refused line move keeps the column; the field goes back on its cell.
    const auto lineRefused = [this] {
        if (m_editing) {
            const Colonne* c = Col(m_curcol);
            if (!c || !c->isEditable())
                m_curcol = firstEditable();
            m_inCell = true;
            placeInput();
        } else if (m_view) {
            m_view->showHighlight(true);
        }
        return false;
    };

    // While editing, tab steps through editable columns and wraps to another line only when none
    // is left. Going forward the new line starts at its first editable column, going back at its
    // last. Outside editing, tab moves by whole lines.
    if (mouvement == movement::NextCell || mouvement == movement::PreviousCell) {
        const bool next = mouvement == movement::NextCell;
        if (m_editing) {
            const int col = next ? nextEditable(m_curcol) : previousEditable(m_curcol);
            if (col != 0) {
                m_curcol = col;
            } else {
                if (!moveLine(next ? movement::LineDown : movement::LineUp, std::nullopt))
                    return lineRefused();
                m_curcol = next ? firstEditable() : lastEditable();
            }
        } else if (!moveLine(next ? movement::LineDown : movement::LineUp, std::nullopt)) {
            return lineRefused();
        }
    } else if (mouvement == movement::FirstCell) {
        m_curcol = firstEditable();
    } else if (mouvement != 0) {
        if (!moveLine(mouvement, ligne))
            return lineRefused();
        // Validate only writes the line and re-enters the same cell.
        if (mouvement == movement::Validate) {
            if (m_errScroll != 0)
                return false;
            return enterCell();
        }
    }
    if (m_errScroll != 0)
        return false;

    // With mouvement 0, a target line that differs from the current one is reached through
    // GoToLine, and the column is applied after it.
    if (mouvement == 0 && ligne && *ligne != m_curlig) {
        if (!moveLine(movement::GoToLine, ligne))
            return lineRefused();
    }
    // Columns are placed only while editing. A column outside the grid, or of width 0, shows a
    // message and the cursor keeps its column. A read-only column moves to the next editable one
    // after it, and stays put if there is none.
    if (!colonne.isEmpty() && m_editing) {
        const int pos = GetNumCol(colonne);
        const Colonne* c = Col(pos);
        if (c && !(c->Localisation & location::Grid)) {
            showMessage(QStringLiteral("i#La colonne '") + c->TitreLong
                    + QStringLiteral("'@n'est pas gérée !@Pour cela veuillez revoir votre paramétrage."),
                QStringLiteral("Attention"));
        } else if (c && c->Largeur == 0) {
            showMessage(
                QStringLiteral("i#Colonne : non accessible (Largeur 0)!"), QStringLiteral("Attention"));
        } else if (c) {
            const int target = c->isEditable() ? pos : nextEditable(pos);
            if (target != 0)
                m_curcol = target;
        }
    }
    return enterCell();
}

// Scrolls so that target lies within the m_nbLigne visible lines, redrawing only if the first
// visible line changed. PageUp and PageDown scroll by m_nbLigne - 1 and keep one line of overlap;
// other codes scroll just enough. E.g. first 10 with 5 visible (10..14): target 20 by LineDown
// gives first 16, by PageDown first 14.
void Scroll::makeVisible(int target, int code)
{
    if (m_nbLigne <= 0)
        return;
    const int before = m_firstVisible;
    const int lastVisible = m_firstVisible + m_nbLigne - 1;
    if (target < m_firstVisible) {
        m_firstVisible = code == movement::PageUp ? m_firstVisible - m_nbLigne + 1 : target;
    } else if (target > lastVisible) {
        m_firstVisible = code == movement::PageDown
            ? std::min(m_firstVisible + m_nbLigne - 1, effectiveMaxligne())
            : target - m_nbLigne + 1;
    }
    // The first visible line is kept between 1 and the line count.
    m_firstVisible = std::max(1, std::min(m_firstVisible, m_curMaxLigne));
    if (m_firstVisible != before && m_view && MajEcran)
        m_view->redrawAll();
}

// Does one line-level step: leaves the line, saves it in recordset mode, then inserts, deletes or
// moves to a target and enters the new line. Returns false if the lost-focus call refuses, an
// error is pending, or writing or deleting the record fails.
bool Scroll::moveLine(int code, std::optional<int> ligne)
{
    // Insert does not fire the lost-focus call.
    if (code != movement::Insert && !callLigneLostFocus())
        return false;
    if (m_errScroll != 0)
        return false;
    // A modified recordset line is written before it is left, except when it is the line being
    // deleted.
    if (recordsetMode() && m_lineModified && code != movement::Delete && EcritLigne() != 0)
        return false;
    m_lineModified = false;
    if (code == movement::Validate)
        return true;

    const int maxligne = effectiveMaxligne();
    // Recordset insert puts an empty bookmark before the current line. An empty bookmark marks a
    // line with no record yet, and EcritLigne adds the record on its first write.
    if (recordsetMode() && code == movement::Insert) {
        m_bookmarks.insert(m_curlig - 1, QByteArray());
        ++m_curMaxLigne;
    } else if (recordsetMode() && code == movement::Delete) {
        // Only a line that already has a record deletes it from the database. A failed
        // repositioning or delete aborts and keeps the line.
        if (!m_bookmarks.value(m_curlig - 1).isEmpty()) {
            if (!positionOn(m_curlig) || fo::core::DeleteRecord(*m_recordset) != fo::core::WriteOk)
                return false;
        }
        m_bookmarks.removeAt(m_curlig - 1);
        // The bookmark list is not left empty: one empty line remains and data is marked absent.
        if (m_bookmarks.isEmpty()) {
            m_bookmarks.append(QByteArray());
            m_dataPresent = false;
        }
        m_curMaxLigne = static_cast<int>(m_bookmarks.size());
        if (m_curlig > m_curMaxLigne)
            m_curlig = m_curMaxLigne;
    } else if (code == movement::Insert) {
        // In memory, a row is inserted only if the line already has stored values, since lines
        // past m_lines have none. The row list is then cut back to the maximum.
        if (m_curlig - 1 < m_lines.size())
            m_lines.insert(m_curlig - 1, QVector<fo::vb::Variant>());
        ++m_curMaxLigne;
        if (m_lines.size() > maxligne)
            m_lines.resize(maxligne);
        if (m_view && MajEcran)
            m_view->redrawAll();
    } else if (code == movement::Delete) {
        if (m_curlig - 1 < m_lines.size())
            m_lines.remove(m_curlig - 1);
        // Deleting the only line leaves one empty line.
        if (--m_curMaxLigne < 1) {
            m_curMaxLigne = 1;
            m_lines.clear();
            m_dataPresent = false;
        }
        if (m_curlig > m_curMaxLigne)
            m_curlig = m_curMaxLigne;
        if (m_view && MajEcran)
            m_view->redrawAll();
    } else {
        int target = m_curlig;
        switch (code) {
        case movement::LineUp:
            target = m_curlig - 1;
            break;
        case movement::LineDown:
            target = m_curlig + 1;
            break;
        case movement::PageUp:
            target = m_curlig - std::max(m_nbLigne, 1) + 1;
            break;
        case movement::PageDown:
            target = m_curlig + std::max(m_nbLigne, 1) - 1;
            break;
        case movement::FirstLine:
            target = 1;
            break;
        case movement::LastLine:
            target = m_curMaxLigne;
            break;
        case movement::GoToLine:
            target = ligne.value_or(m_curlig);
            break;
        default:
            break;
        }
        // The target is clamped to 1..maxligne. A move past the last line other than LineDown
        // snaps to the last line, or to one past it for GoToLine under OnePastLast. A target still
        // past the last line then creates it unless NoNewLine. E.g. 5 lines, max 100: GoToLine 50
        // gives 5 (6 with OnePastLast, making 6 lines); LineDown from 5 gives 6.
        target = std::max(1, std::min(target, maxligne));
        if (target > m_curMaxLigne && code != movement::LineDown && m_curMaxLigne != maxligne) {
            target = code == movement::GoToLine && hasStyle(gridstyle::OnePastLast) ? m_curMaxLigne + 1
                                                                                    : m_curMaxLigne;
        }
        if (target > m_curMaxLigne) {
            if (hasStyle(gridstyle::NoNewLine))
                target = m_curMaxLigne;
            else
                m_curMaxLigne = target;
        }
        // Recordset mode keeps one bookmark per line, so new lines get empty bookmarks.
        while (recordsetMode() && m_bookmarks.size() < m_curMaxLigne)
            m_bookmarks.append(QByteArray());
        makeVisible(target, code);
        m_curlig = target;
    }
    // The new line's buffer is loaded, then the line is formatted and redrawn and the got-focus
    // call fires. An error left pending by these calls makes the result false.
    if (recordsetMode())
        loadBuffer(m_curlig);
    if ((code == movement::Insert || code == movement::Delete) && m_view && MajEcran)
        m_view->redrawAll();
    callSetformatligne(m_curlig);
    redrawLine(m_curlig);
    callLigneGotFocus();
    updateScrollBar();
    return m_errScroll == 0;
}

} // namespace fo::grid
