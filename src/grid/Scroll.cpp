// The grid's columns, its lines in memory, its cells, set-up and geometry.
#include "grid/Scroll.h"

#include "core/errors/ErrorServices.h"
#include "core/data/ValueHelpers.h"
#include "grid/ScrollDialogs.h"
#include "grid/ScrollHost.h"
#include "grid/ScrollInput.h"
#include "grid/ScrollView.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"

#include <algorithm>

using fo::vb::Variant;

namespace fo::grid {

Scroll::Scroll() = default;

Scroll::~Scroll()
{
    // Saving the layout may throw, and a destructor must not let an exception escape. Any failure
    // is dropped so the clean-up below still runs.
    try {
        if (m_saveOnDestroy)
            StockerParametrage(false);
    } catch (...) {
    }
    // The complement is released before the recordset is closed.
    m_complement.reset();
    closeRecordset();
}

void Scroll::showMessage(const QString& text, const QString& title)
{
    fo::core::errorServices().ShowMessage(text, title);
}

void Scroll::setPictureSize(int width, int height)
{
    // Before FinParam the size is only stored. FinParam's own InitFnctTaille then uses it.
    m_pictureWidth = width;
    m_pictureHeight = height;
    if (m_finParamDone)
        InitFnctTaille();
}

void Scroll::FinParam(std::optional<bool> nouvelleVersion)
{
    // The line height defaults to 16, and the header height defaults to the line height.
    if (m_hauteurLigne == 0)
        m_hauteurLigne = 16;
    if (m_hauteurTitre == 0)
        m_hauteurTitre = m_hauteurLigne;
    // Entry is on by default only when neither setSaisie nor SaisieSansTraite has been called
    // before.
    if (!m_saisieSet)
        m_saisie = true;
    if (m_input) {
        m_input->setText({});
        m_input->moveOutOfSight();
    }
    m_inputOnCell = false;

    // With no argument the older path below is taken.
    m_newVersion = nouvelleVersion.value_or(false);
    if (m_newVersion) {
        // The standard arrangement is the host's lists; the saved layout then replaces it.
        m_standardEnvironment = currentEnvironment();
        m_standardColumns = m_listeColOrigine;
        m_standardCompl = m_listeComplOrigine;
        m_currentCompl = m_standardCompl;
        loadLayout();
        ensureListedColumns();
    } else {
        // Columns are numbered by position. With Optimisation on, Corres is left as the host set
        // it, because slotOf then reads the slot from the column name.
        for (int i = 1; i <= NbCol(); ++i) {
            Colonne* c = Col(i);
            c->Numero = i;
            if (!Optimisation)
                c->Corres = i;
            c->Index = i;
        }
        ensureSlots(NbCol());
        m_standardEnvironment = currentEnvironment();
        m_standardColumns = currentColumnList();
        ActualiseZoneComplement();
        m_standardCompl = m_currentCompl;
        loadLayout();
    }
    // A grid with no line limit set gets 500.
    if (m_maxligne == 0)
        m_maxligne = 500;
    // Recordset mode always keeps at least one bookmark entry, the same rule EffaceDonnee restores
    // after clearing.
    if (recordsetMode() && m_bookmarks.isEmpty())
        m_bookmarks.append(QByteArray());
    m_finParamDone = true;
    InitFnctTaille();
    m_firstVisible = 1;
    m_curlig = 1;
    if (m_curMaxLigne < 1)
        m_curMaxLigne = 1;
    updateScrollBar();
    m_cause = cause::Setup;
}

void Scroll::StockeTaille(const QString&, const QString&) { }

// The name is taken as the set-up type only when none is set yet. The result is always true.
bool Scroll::ChargeTaille(const QString&, const QString& entree)
{
    if (m_typeParametrage.isEmpty())
        setTypeParametrage(entree);
    return true;
}

Colonne& Scroll::AddCol(std::unique_ptr<Colonne> c, int before)
{
    // A Style of 0 becomes editable plus the added-by-default bit. Any non-zero Style is kept
    // unchanged.
    if (c->Style == 0)
        c->Style = colstyle::Editable | colstyle::AddedDefault;
    // The reference is taken before the move. The Colonne itself stays where it is, so the
    // reference remains valid after the owner pointer moves into m_cols.
    Colonne& added = *c;
    // A before value outside 1..NbCol appends the column. Every Index is then renumbered to match
    // the new positions.
    if (before >= 1 && before <= NbCol())
        m_cols.insert(m_cols.begin() + (before - 1), std::move(c));
    else
        m_cols.push_back(std::move(c));
    for (int i = 1; i <= NbCol(); ++i)
        Col(i)->Index = i;
    return added;
}

Colonne* Scroll::describeNewColumn(const QString& identifiant, bool keepGridBit, bool bAffMes)
{
    auto c = std::make_unique<Colonne>();
    // No host, or a host that does not know the identifier, means no column. The message is shown
    // only when bAffMes is set.
    const bool accepted = m_host && m_host->DescriptionColonne(m_nomScroll, *c, identifiant);
    if (!accepted) {
        if (bAffMes) {
            showMessage(QStringLiteral("!#Colonne : ") + identifiant + QStringLiteral(" non référencée !"),
                QStringLiteral("Attention"));
        }
        return nullptr;
    }
    c->Corres = c->Numero;
    c->Identifiant = identifiant;
    c->Index = NbCol() + 1;
    // A complement column keeps the host's bits and gains Complement. It also loses Grid unless
    // keepGridBit is set. Any other column gets Known as its only bit, which drops Grid, so
    // isShown is false for it.
    if (inComplementList(identifiant)) {
        c->Localisation |= location::Complement;
        if (!keepGridBit)
            c->Localisation &= ~location::Grid;
    } else {
        c->Localisation = location::Known;
    }
    // The storage slots grow to reach the column's Numero, so writes to it have a place.
    ensureSlots(c->Numero);
    m_cols.push_back(std::move(c));
    return m_cols.back().get();
}

int Scroll::GetNumCol(const QString& identifiant, bool bAffMes)
{
    for (int i = 0; i < NbCol(); ++i) {
        if (m_cols[i]->Identifiant.compare(identifiant, Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    // An unknown identifier is described and appended at the end, so its position is NbCol(). The
    // result is -1 when the host refuses it. Unlike GetCol, the Grid bit is dropped for complement
    // columns.
    return describeNewColumn(identifiant, false, bAffMes) ? NbCol() : -1;
}

Colonne* Scroll::GetCol(const QString& identifiant)
{
    for (auto& c : m_cols) {
        if (c->Identifiant.compare(identifiant, Qt::CaseInsensitive) == 0)
            return c.get();
    }
    return describeNewColumn(identifiant, true, true);
}

void Scroll::DeleteCol(const QString& identifiant)
{
    for (auto it = m_cols.begin(); it != m_cols.end(); ++it) {
        if ((*it)->Identifiant.compare(identifiant, Qt::CaseInsensitive) == 0) {
            const int pos = static_cast<int>(it - m_cols.begin()) + 1;
            m_cols.erase(it);
            for (int i = 1; i <= NbCol(); ++i)
                Col(i)->Index = i;
            // Example: with the cursor in column 5, deleting column 3 moves the cursor to 4.
            // Deleting column 5 itself sets it to 0, meaning no current column.
            if (m_curcol == pos)
                m_curcol = 0;
            else if (m_curcol > pos)
                --m_curcol;
            return;
        }
    }
}

Colonne* Scroll::Col(int position) const
{
    // Positions start at 1. Any position outside 1..NbCol gives nullptr.
    if (position < 1 || position > NbCol())
        return nullptr;
    return m_cols[position - 1].get();
}

QString Scroll::GetIdentifiant(int position) const
{
    const Colonne* c = Col(position);
    return c ? c->Identifiant : QString();
}

QString Scroll::GetFirstSaisissable() const
{
    const int pos = firstEditable();
    return pos > 0 ? GetIdentifiant(pos) : QString();
}

bool Scroll::FirstSaisissable(int position) const
{
    const int first = firstEditable();
    // True also when no column is editable, or when position is at or before the first editable
    // column.
    return first == 0 || first >= position;
}

bool Scroll::IsLastSaisissable(int position) const
{
    return nextEditable(position) == 0;
}

int Scroll::NumDernColAff() const
{
    for (int i = NbCol(); i >= 1; --i) {
        if (Col(i)->isShown())
            return i;
    }
    return 0;
}

int Scroll::shownColumnsWidth() const
{
    int total = 0;
    for (int i = 1; i <= NbCol(); ++i) {
        if (Col(i)->isShown())
            total += Col(i)->Largeur + 1;
    }
    return total + (m_barre ? 16 : 0);
}

int Scroll::nextEditable(int after) const
{
    // Clamping to 1 lets after be 0 or negative, so the search starts from column 1.
    for (int i = std::max(after + 1, 1); i <= NbCol(); ++i) {
        if (Col(i)->isEditable())
            return i;
    }
    return 0;
}

int Scroll::previousEditable(int before) const
{
    for (int i = std::min(before - 1, NbCol()); i >= 1; --i) {
        if (Col(i)->isEditable())
            return i;
    }
    return 0;
}

bool Scroll::anyEditableColumn() const
{
    return firstEditable() != 0;
}

void Scroll::ensureSlots(int count)
{
    // The slot count only ever grows. Deleting a column does not shrink it.
    m_slots = std::max(m_slots, count);
}

void Scroll::checkLine(int ligne) const
{
    // Error 9 is VB's subscript-out-of-range error, so callers can catch it as the runtime would
    // raise it.
    if (ligne < 1 || ligne > effectiveMaxligne())
        throw fo::vb::RuntimeError(9, QStringLiteral("L'indice n'appartient pas à la sélection."));
}

int Scroll::slotOf(const QString& colonne, bool bAffMes)
{
    // With Optimisation on, the column name is the slot number written as text. A name that is not
    // a number gives 0, and 0 reads as empty and makes writes do nothing.
    if (Optimisation)
        return colonne.toInt();
    const int pos = GetNumCol(colonne, bAffMes);
    return pos > 0 ? Col(pos)->Corres : 0;
}

Variant Scroll::DonneeL(int ligne, const QString& colonne)
{
    checkLine(ligne);
    // On the current line, an open complement that owns the field answers first, so its pending
    // edit is what is read.
    if (m_complementOpen && m_complement && !Optimisation && ligne == m_curlig
        && m_complement->hasField(colonne))
        return m_complement->GetDonnee(colonne);
    if (recordsetMode() && !Optimisation) {
        const int pos = GetNumCol(colonne);
        return pos > 0 ? recordsetValue(ligne, *Col(pos)) : Variant();
    }
    const int slot = slotOf(colonne, true);
    // In recordset mode with Optimisation, the slot is matched against Numero, and no match gives
    // an empty value.
    if (recordsetMode()) {
        for (int i = 1; i <= NbCol(); ++i) {
            if (Col(i)->Numero == slot)
                return recordsetValue(ligne, *Col(i));
        }
        return {};
    }
    // Lines and slots never written read as an empty Variant rather than raising an error.
    if (slot < 1 || ligne > m_lines.size())
        return {};
    const QVector<Variant>& line = m_lines[ligne - 1];
    return slot <= line.size() ? line[slot - 1] : Variant();
}

void Scroll::setDonneeL(int ligne, const QString& colonne, const Variant& value)
{
    checkLine(ligne);
    if (m_complementOpen && m_complement && !Optimisation && ligne == m_curlig
        && m_complement->hasField(colonne)) {
        m_complement->ModificationDonnee(colonne, value);
        return;
    }
    const int slot = slotOf(colonne, true);
    if (slot < 1)
        return;
    ensureSlots(slot);
    if (recordsetMode()) {
        // Recordset lines cannot be created by writing, so lines past the last one are refused
        // with a message. The prefix differs with Optimisation.
        if (ligne > m_curMaxLigne) {
            showMessage(QString::fromLatin1(Optimisation ? "i#" : "!#")
                    + QStringLiteral("Affectation non autorisée : Ligne inexistante"),
                QStringLiteral("Attention"));
            return;
        }
        for (int i = 1; i <= NbCol(); ++i) {
            if (Col(i)->Corres == slot || (Optimisation && Col(i)->Numero == slot)) {
                setRecordsetValue(ligne, *Col(i), value);
                break;
            }
        }
    } else {
        if (m_lines.size() < ligne)
            m_lines.resize(ligne);
        QVector<Variant>& line = m_lines[ligne - 1];
        if (line.size() < slot)
            line.resize(slot);
        line[slot - 1] = value;
        m_dataPresent = true;
        if (ligne > m_curMaxLigne) {
            m_curMaxLigne = ligne;
            updateScrollBar();
        }
    }
    if (!MajEcran)
        return;
    int position = 0;
    for (int i = 1; i <= NbCol(); ++i) {
        if (Col(i)->Corres == slot) {
            position = i;
            break;
        }
    }
    // When the input box sits on this very cell, the value goes into the editor and not onto the
    // picture. Otherwise the cell is only redrawn when it has a position.
    if (m_inputOnCell && m_input && ligne == m_curlig && position == m_curcol) {
        const Colonne* c = Col(position);
        if (c->TypeSaisie() == entrytype::Number)
            m_input->setNumericValue(fo::core::NumericValue(value));
        else if (c->TypeSaisie() == entrytype::Choice)
            m_input->setChoiceKey(value.isNull() || value.isEmpty() ? QString() : value.toString());
        else
            m_input->setText(value.isNull() ? QString() : value.toString());
    } else if (position > 0) {
        redrawCell(ligne, position);
    }
}

QString Scroll::TexteCellule(int ligne, int position)
{
    const Colonne* c = Col(position);
    if (!c || ligne < 1 || ligne > m_curMaxLigne)
        return {};
    Variant value;
    if (recordsetMode()) {
        value = recordsetValue(ligne, *c);
    } else {
        if (ligne > m_lines.size())
            return {};
        const QVector<Variant>& line = m_lines[ligne - 1];
        const int slot = Optimisation ? c->Numero : c->Corres;
        value = slot >= 1 && slot <= line.size() ? line[slot - 1] : Variant();
    }
    if (value.isNull() || value.isEmpty())
        return {};
    // Rate 0 or 1 leaves amounts unchanged. Example: at rate 2, 10 is shown as 20, or as 5 when
    // TauxInverse is set.
    if (c->Monetaire && m_cours > 0 && m_cours != 1 && value.isNumeric()) {
        const double n = fo::core::NumericValue(value);
        value = TauxInverse ? n / m_cours : n * m_cours;
    }
    const QString format = c->displayFormat();
    if (format.isEmpty())
        return value.toString();
    // Numbers held as text are converted, so the numeric pattern from displayFormat applies to
    // them.
    if (c->TypeSaisie() == entrytype::Number && value.isString())
        value = fo::core::NumericValue(value);
    const ValueFormatter& formatter = valueFormatter();
    return formatter ? formatter(format, value) : defaultFormatValue(format, value);
}

Scroll::ValueFormatter& Scroll::valueFormatter()
{
    // A single formatter, held in a function-local static, serves every Scroll. When none is
    // installed, defaultFormatValue is used.
    static ValueFormatter formatter;
    return formatter;
}

QString Scroll::defaultFormatValue(const QString& format, const Variant& value)
{
    if (value.isNull() || value.isEmpty())
        return {};
    if (format.isEmpty())
        return value.toString();
    // A format starting with "{" shows the value as plain text.
    if (format.startsWith(QLatin1Char('{')))
        return value.toString();
    if (!format.startsWith(QLatin1Char('\'')))
        return fo::vb::Format(value, format);
    // A list: "keys:label" entries, or "&Label" entries keyed by the letter after "&".
    const QString text = value.toString();
    const bool numeric = value.isNumeric();
    // An entry starting with "#" ends the search. Example: "'1,2:A;3:B" shows 2 as "A", and
    // "'&Yes;&No" shows "n" as "No". An entry with nothing before its colon matches any value
    // reached.
    for (const QString& entry : format.mid(1).split(QLatin1Char(';'))) {
        if (entry.startsWith(QLatin1Char('#')))
            break;
        const int colon = entry.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            const QString keys = entry.left(colon);
            if (keys.isEmpty())
                return entry.mid(colon + 1);
            for (const QString& key : keys.split(QLatin1Char(','))) {
                const bool same = numeric
                    ? fo::core::NumericValue(Variant(key)) == fo::core::NumericValue(value)
                    : key.compare(text, Qt::CaseInsensitive) == 0;
                if (same)
                    return entry.mid(colon + 1);
            }
            continue;
        }
        const int amp = entry.indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < entry.size()
            && QString(entry.at(amp + 1)).compare(text, Qt::CaseInsensitive) == 0)
            return QString(entry).remove(QLatin1Char('&'));
    }
    // A value matching no entry is shown as its own text.
    return text;
}

void Scroll::EffaceDonnee(int debLig, std::optional<int> finLig, bool mode)
{
    // Unless mode is set, the cursor is first moved with cause Curlig, and the grid is redrawn at
    // the end.
    if (!mode) {
        m_cause = cause::Curlig;
        Deplacement(0, 1);
    }
    const int first = std::max(debLig, 1);
    // Example: with 10 lines, clearing 3 to 5 removes those lines and leaves 7. Clearing every
    // line leaves one empty line.
    const int last = std::min(finLig.value_or(effectiveMaxligne()), m_curMaxLigne);
    if (recordsetMode()) {
        if (first <= 1 && last >= m_curMaxLigne) {
            m_bookmarks.clear();
            m_dataPresent = false;
        } else if (first <= last) {
            m_bookmarks.erase(m_bookmarks.begin() + (first - 1),
                m_bookmarks.begin() + std::min<int>(last, m_bookmarks.size()));
        }
        if (m_bookmarks.isEmpty())
            m_bookmarks.append(QByteArray());
        // The buffered line is dropped without being written. It is reloaded below from the line
        // the cursor then stands on.
        m_bufferLine = 0;
        m_lineModified = false;
    }
    if (first <= 1 && last >= m_curMaxLigne) {
        m_lines.clear();
        m_curMaxLigne = 1;
        m_dataPresent = false;
    } else if (first <= last) {
        if (first - 1 < m_lines.size())
            m_lines.remove(first - 1, std::min<int>(last, m_lines.size()) - first + 1);
        m_curMaxLigne -= last - first + 1;
        if (m_curMaxLigne < 1)
            m_curMaxLigne = 1;
    }
    if (m_curlig > m_curMaxLigne)
        m_curlig = m_curMaxLigne;
    if (recordsetMode())
        loadBuffer(std::max(m_curlig, 1));
    updateScrollBar();
    if (!mode && m_view && MajEcran)
        m_view->redrawAll();
}

void Scroll::setSaisie(bool on)
{
    m_saisie = on;
    m_saisieSet = true;
    m_cause = cause::Saisie;
    recomputeEditing();
}

void Scroll::SaisieSansTraite(bool on)
{
    // The complement is reactivated only on an actual change. m_editing is set directly and
    // recomputeEditing is skipped, so its other conditions are not checked.
    if (on != m_saisie)
        ComplAReactiver();
    m_saisie = on;
    m_saisieSet = true;
    m_editing = on;
}

void Scroll::setCours(double rate)
{
    if (rate != m_cours)
        ComplAReactiver(); // its fields show amounts at the rate
    m_cours = rate;
    recomputeEditing();
}

void Scroll::recomputeEditing()
{
    // Editing needs entry on, no deleted record and an editable column. It also needs a rate of 0
    // or 1, because other rates make TexteCellule show converted amounts. With NoNewLine set, data
    // must be present too. Turning editing off hides the input box.
    const bool editing = m_saisie && !m_recordDeleted && anyEditableColumn() && (m_cours == 0 || m_cours == 1)
        && (!hasStyle(gridstyle::NoNewLine) || m_dataPresent);
    if (m_editing && !editing && m_input) {
        m_input->moveOutOfSight();
        m_inputOnCell = false;
    }
    m_editing = editing;
}

bool Scroll::InitFnctTaille()
{
    // Both arrays are indexed by position, with 0 unused. A hidden column keeps -1, which the
    // geometry helpers below read as having no rectangle.
    m_colLeft.fill(-1, NbCol() + 1);
    m_colRight.fill(-1, NbCol() + 1);
    if (m_pictureHeight > 0 && m_hauteurLigne > 0) {
        // Example: a 200-pixel picture with a 20-pixel header and 16-pixel lines holds (200 - 20 -
        // 4) / 16 = 11 lines, capped by the line limit.
        const int lines = (m_pictureHeight - headerInPicture() - 4) / m_hauteurLigne;
        if (lines < 1) {
            showMessage(QStringLiteral("i#Il n'y a pas assez de place pour afficher au moins une "
                                       "ligne.@Nous restituons les dimensions initiales."),
                QStringLiteral("Attention"));
            return false;
        }
        m_nbLigne = std::min(lines, effectiveMaxligne());
    }
    const int usable = m_pictureWidth - (m_barre ? 16 : 0);
    const int last = NumDernColAff();
    int x = 0;
    for (int i = 1; i <= NbCol(); ++i) {
        const Colonne* c = Col(i);
        if (!c->isShown())
            continue;
        m_colLeft[i] = x;
        // The last shown column stretches to the usable width. Example: widths 50 and 30 in a
        // 200-pixel picture with the bar give columns 0..50 and 51..184.
        m_colRight[i] = i == last && usable > x ? usable : x + c->Largeur;
        x += c->Largeur + 1;
    }
    // The host is told of the new layout only outside the initial placement.
    if (hasStyle(gridstyle::ModificationColonnage) && m_host && !m_modePlacementInitial)
        m_host->ModificationColonnage(m_nomScroll);
    recomputeEditing();
    return true;
}

QRect Scroll::headerRect(int position) const
{
    if (position < 1 || position >= m_colLeft.size() || m_colLeft[position] < 0)
        return {};
    return QRect(QPoint(m_colLeft[position], 0), QPoint(m_colRight[position], m_hauteurTitre));
}

QRect Scroll::inputBox(int visibleLine, int position) const
{
    if (position < 1 || position >= m_colLeft.size() || m_colLeft[position] < 0)
        return {};
    const int x = m_colLeft[position] + 2;
    // Row tops start 4 pixels below the header. Each visible line adds m_hauteurLigne.
    const int y = headerInPicture() + 4 + (visibleLine - 1) * m_hauteurLigne;
    const int usable = m_pictureWidth - (m_barre ? 16 : 0);
    // The last shown column's box reaches the usable width, matching the stretched right edge
    // InitFnctTaille gives it.
    const int w = position == NumDernColAff() ? usable - x - 2 : Col(position)->Largeur - 3;
    return QRect(x, y - 2, std::max(w, 0), m_hauteurLigne);
}

QRect Scroll::cellTextRect(int visibleLine, int position) const
{
    const QRect box = inputBox(visibleLine, position);
    if (box.isNull())
        return {};
    return QRect(QPoint(box.left() + 3, box.top() + 2),
        QPoint(box.left() + box.width() - 3, box.top() + 2 + m_hauteurLigne - 1));
}

int Scroll::DimColonne(int mode, int position) const
{
    // Position 0 means the current column. The box is measured on the first visible line.
    const QRect box = inputBox(1, position ? position : m_curcol);
    if (box.isNull())
        return 0;
    switch (mode) {
    case 0:
        return box.left();
    case 1:
        return box.width();
    case 2:
        return box.top();
    default:
        return box.height();
    }
}

int Scroll::lineAt(int y) const
{
    if (m_hauteurLigne <= 0 || y < headerInPicture() + 2)
        return 0;
    const int visible = std::max((y - headerInPicture() - 4) / m_hauteurLigne + 1, 1);
    if (m_nbLigne > 0 && visible > m_nbLigne)
        return 0;
    return m_firstVisible + visible - 1;
}

int Scroll::columnAt(int x) const
{
    // Right edges are inclusive, and the next column starts one pixel after them, so every x
    // between the first and last shown column maps to one column.
    for (int i = 1; i < m_colLeft.size(); ++i) {
        if (m_colLeft[i] >= 0 && x >= m_colLeft[i] && x <= m_colRight[i])
            return i;
    }
    return 0;
}

void Scroll::redrawLine(int ligne)
{
    if (m_view && MajEcran)
        m_view->redrawLine(ligne);
}

void Scroll::redrawCell(int ligne, int position)
{
    if (m_view && MajEcran)
        m_view->redrawCell(ligne, position);
}

void Scroll::updateScrollBar()
{
    // Both counts are at least 1, even for an empty grid.
    if (m_view && m_barre)
        m_view->updateScrollBar(std::max(m_curMaxLigne, 1), std::max(m_curlig, 1));
}

} // namespace fo::grid
