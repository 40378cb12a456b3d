// The complement window seen from the grid: opening it on the current line and taking its values back.
#include "grid/Scroll.h"
#include "grid/ScrollDialogs.h"
#include "grid/ScrollHost.h"
#include "grid/ScrollInput.h"
#include "grid/ScrollView.h"
#include "platform/vb/Format.h"

using fo::vb::Variant;

namespace fo::grid {

// Joins identifier, long and short titles, entry type, width in the window, format and style with
// "//". ActiveComplement compares this text before and after the host's SetFormatCol, so a change
// to any of these marks the window for rebuilding.
QString Scroll::complementDescription(const Colonne& c) const
{
    return QStringList { c.Identifiant, c.TitreLong, c.TitreCourt, QString::number(c.TypeSaisie()),
        QString::number(c.LargeurDansCompl), c.Format, QString::number(c.Style) }
        .join(QStringLiteral("//"));
}

void Scroll::ComplAReactiver()
{
    // The rebuild flag is always set. A closed window is also dropped, so the next
    // ActiveComplement creates a new one through the dialogs.
    m_complementRebuild = true;
    // An open window is rebuilt at its next opening; it is never pulled from under its own wait.
    if (!m_complementOpen)
        m_complement.reset();
}

// False when Style lacks the complement bit, when the field refuses its text, or when the host
// refuses CelluleLostFocus; otherwise true, whether or not values came back. Order: keep the
// cell's input, leave the cell, gather values, hide the field, show the window, write back,
// restore the cell.
bool Scroll::ActiveComplement(const QString& zoneActive)
{
    if (!hasStyle(gridstyle::Complement))
        return false;
    if (!m_dansScroll)
        GotFocus();
    ensureListedColumns();
    // The complement bit is recomputed from the current list at each opening, so a column taken
    // off the list loses it.
    for (auto& c : m_cols) {
        c->Localisation &= ~location::Complement;
        if (inComplementList(c->Identifiant))
            c->Localisation |= location::Complement;
    }
    if (m_editing && m_inputOnCell && m_input && Col(m_curcol)) {
        // What was typed in the cell is kept before the window takes over.
        QString error;
        if (!Col(m_curcol)->isPicture() && !m_input->validate(error)) {
            showMessage(QStringLiteral("!#") + error, EntryErrorTitle);
            m_input->takeFocus();
            return false;
        }
        storeInput();
    }
    // If the host refuses to let the cell go, the cell is kept and the field put back over it.
    if (hasStyle(gridstyle::CellLost) && m_inCell) {
        m_inCell = false;
        if (!callCelluleLostFocus()) {
            m_inCell = true;
            if (m_editing)
                placeInput();
            return false;
        }
    }

    // Each column's value on the current line is sent. A dated value with a display format is sent
    // as the text the cell shows; Null and Empty values go as they are.
    ComplementRequest request;
    for (int i = 1; i <= NbCol(); ++i) {
        const Colonne* c = Col(i);
        Variant value = DonneeL(m_curlig, c->Identifiant);
        if (c->TypeSaisie() == entrytype::Date && !c->displayFormat().isEmpty() && !value.isNull()
            && !value.isEmpty())
            value = fo::vb::Format(value, c->displayFormat());
        request.values.append({ c->Identifiant, value });
    }
    // The window is closed here, so a change seen here makes ComplAReactiver drop it, and it is
    // created again just below with rebuild set.
    if (hasStyle(gridstyle::FormatCol)) {
        for (auto& c : m_cols) {
            if (!(c->Localisation & location::Complement))
                continue;
            const QString before = complementDescription(*c);
            callSetFormatCol(m_curlig, *c);
            if (complementDescription(*c) != before)
                ComplAReactiver();
        }
    }
    if (m_editing && m_input) {
        m_input->moveOutOfSight();
        m_inputOnCell = false;
    } else if (m_view) {
        m_view->showHighlight(false);
    }
    // The window is created on first use or after it was dropped. When the dialogs give none,
    // nothing is shown, nothing changes and the call still returns true.
    if (!m_complement && m_dialogs) {
        m_complement = m_dialogs->createComplementWindow(*this);
        m_complementRebuild = true;
    }

    bool changed = false;
    QList<QPair<QString, Variant>> returned;
    if (m_complement) {
        request.complementList = m_currentCompl;
        request.style = m_style;
        request.nomScroll = m_nomScroll;
        request.rebuild = m_complementRebuild;
        request.curlig = m_curlig;
        // The window edits only without a rate: a rate of 1 still forbids it.
        request.saisieUtilisateur
            = m_saisie && m_cours == 0 && (!hasStyle(gridstyle::NoNewLine) || m_dataPresent);
        request.optimisee = Optimisation;
        request.cours = m_cours;
        request.tauxInverse = TauxInverse;
        request.zoneActive = zoneActive;
        // The open flag is set only around showAndWait, so a ComplAReactiver made meanwhile keeps
        // the window and only sets the rebuild flag, which the next opening then uses.
        if (m_complement->ActiveComplement(request)) {
            m_complementOpen = true;
            m_complementRebuild = false;
            changed = m_complement->showAndWait(returned);
            m_complementOpen = false;
        }
    }
    if (changed) {
        // A returned identifier is matched against the columns ignoring case; one matching no
        // column is dropped.
        for (const auto& [identifiant, value] : returned) {
            bool isColumn = false;
            for (const auto& c : m_cols)
                isColumn = isColumn || c->Identifiant.compare(identifiant, Qt::CaseInsensitive) == 0;
            if (isColumn)
                setDonneeL(m_curlig, identifiant, value);
        }
    }
    // The complement zone is refreshed in every case; the line is redrawn, with MajEcran forced
    // on, only after a change.
    ActualiseZoneComplement();
    if (changed) {
        MajEcran = true;
        redrawLine(m_curlig);
    }
    m_complementOpen = false;
    // When editing, the field returns over the cell. Otherwise the field takes the focus when
    // usable and the highlight comes back.
    if (m_editing) {
        placeInput();
        if (hasStyle(gridstyle::CellGot) && !m_inCell) {
            m_inCell = true;
            callCelluleGotFocus();
        }
    } else {
        if (m_input && m_input->isUsable())
            m_input->takeFocus();
        if (m_view)
            m_view->showHighlight(true);
    }
    return true;
}

} // namespace fo::grid
