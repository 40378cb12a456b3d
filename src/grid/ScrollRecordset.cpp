// Lines read from a recordset: one bookmark per line, a buffer for the current line, writing back.
#include "core/data/DataAccess.h"
#include "core/data/ValueHelpers.h"
#include "grid/Scroll.h"
#include "grid/ScrollInput.h"
#include "grid/ScrollView.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/vb/RuntimeError.h"

using fo::vb::Variant;

namespace fo::grid {

namespace {

// Backs the grid with a database recordset: JeuEnregistrement reads one bookmark per result row,
// and an empty bookmark stands for a line with no record yet. Values of the buffered line are
// cached per slot in m_buffer, and m_loaded tells which slots hold data. Other lines are read
// straight from the recordset, which is then put back on the buffered line. setRecordsetValue
// marks the line modified, and EcritLigne writes the loaded slots back, adding a record for a new
// line. deletedText is shown for a line whose record can no longer be reached.
const QString deletedText = QStringLiteral("<Elément supprimé>");

bool isTextField(int type)
{
    return type == fo::dao::dbText || type == fo::dao::dbMemo;
}

// Any type other than text, memo, date and the two binary types counts as a number and gets 0 as
// its default.
bool isNumberField(int type)
{
    return !isTextField(type) && type != fo::dao::dbDate && type != fo::dao::dbBinary
        && type != fo::dao::dbLongBinary;
}

} // namespace

void Scroll::closeRecordset()
{
    // Errors raised by Close are ignored, and the recordset is released either way.
    if (m_recordset) {
        try {
            m_recordset->Close();
        } catch (const fo::vb::RuntimeError&) {
        }
        m_recordset.reset();
    }
}

// Returns false for a line without a record (empty bookmark, or past the list), or when the
// bookmark can no longer be set or refreshed.
bool Scroll::positionOn(int ligne)
{
    const QByteArray bookmark = m_bookmarks.value(ligne - 1);
    if (bookmark.isEmpty() || !m_recordset)
        return false;
    try {
        m_recordset->setBookmark(bookmark);
        // Another station may have deleted it since the bookmarks were read.
        fo::core::RefreshCurrentRecord(*m_recordset);
        return true;
    } catch (const fo::vb::RuntimeError&) {
        return false;
    }
}

// Clears every slot and marks none as loaded. m_recordDeleted is set when the line had a record
// that can no longer be reached.
void Scroll::loadBuffer(int ligne)
{
    m_bufferLine = ligne;
    m_buffer.fill(Variant(), m_slots);
    m_loaded.fill(false, m_slots);
    m_recordDeleted = !m_bookmarks.value(ligne - 1).isEmpty() && !positionOn(ligne);
}

Variant Scroll::recordsetValue(int ligne, const Colonne& c)
{
    const int slot = c.Corres;
    // A loaded slot of the buffered line returns its pending value, which may not be written yet.
    if (ligne == m_bufferLine && slot >= 1 && slot <= m_loaded.size() && m_loaded[slot - 1])
        return m_buffer[slot - 1];
    // A line with no record reads as an empty string, and a column without a field reads as a null
    // Variant.
    if (ligne > m_bookmarks.size() || m_bookmarks[ligne - 1].isEmpty())
        return QString();
    if (c.Champ.isEmpty())
        return {};
    Variant value;
    if (!positionOn(ligne))
        value = deletedText;
    else
        value = fo::core::FieldValue(*m_recordset, c.Champ);
    // Reading another line moved the recordset, so it goes back to the buffered line for later
    // edits and writes.
    if (ligne != m_bufferLine && m_bufferLine >= 1)
        positionOn(m_bufferLine);
    return value;
}

void Scroll::setRecordsetValue(int ligne, const Colonne& c, const Variant& value)
{
    // Writing to another line reloads the buffer for that line and drops the cached slots of the
    // previous one.
    if (ligne != m_bufferLine)
        loadBuffer(ligne);
    const int slot = c.Corres;
    if (slot < 1)
        return;
    if (m_buffer.size() < slot) {
        m_buffer.resize(slot);
        m_loaded.resize(slot);
    }
    // The slot is first filled with the stored value, so m_lineModified is set only when the new
    // value really differs.
    if (!m_loaded[slot - 1]) {
        m_buffer[slot - 1] = recordsetValue(ligne, c);
        m_loaded[slot - 1] = true;
    }
    if (!m_buffer[slot - 1].sameAs(value))
        m_lineModified = true;
    m_buffer[slot - 1] = value;
    m_dataPresent = true;
}

void Scroll::JeuEnregistrement(const QString& sql)
{
    closeRecordset();
    m_bookmarks.clear();
    m_bufferLine = 0;
    m_recordset = fo::core::OpenRecordset(*m_database, sql, fo::dao::dbOpenDynaset);
    // Bookmarks are collected in order up to MaxRecordsetLines, with a warning when rows are left
    // unread.
    if (!m_recordset->isEOF()) {
        m_recordset->MoveFirst();
        while (!m_recordset->isEOF()) {
            if (m_bookmarks.size() >= MaxRecordsetLines) {
                showMessage(
                    QStringLiteral("i#Le nombre maximum de ligne affichable est atteint.@Votre feuille "
                                   "de données ne contiendra pas toutes@les informations en relation "
                                   "aux critères spécifés.@Pour avoir toutes ces informations veuillez "
                                   "affiner vos choix."),
                    QStringLiteral("Avertissement"));
                break;
            }
            m_bookmarks.append(m_recordset->Bookmark());
            m_recordset->MoveNext();
        }
    }
    m_dataPresent = !m_bookmarks.isEmpty();
    // An empty result still gives one empty line, and m_maxligne is raised so every line read
    // fits.
    if (m_bookmarks.isEmpty())
        m_bookmarks.append(QByteArray());
    m_curMaxLigne = static_cast<int>(m_bookmarks.size());
    if (m_maxligne < m_curMaxLigne)
        m_maxligne = m_curMaxLigne;
    m_lineModified = false;
    m_curlig = 1;
    m_firstVisible = 1;
    m_curcol = 0;
    for (int i = 1; i <= NbCol(); ++i) {
        if (Col(i)->isShown()) {
            m_curcol = i;
            break;
        }
    }
    loadBuffer(1);
    recomputeEditing();
    if (const Colonne* c = Col(m_curcol); c && m_input) {
        m_input->setTypeSaisie(c->TypeSaisie());
        m_input->setFormat(c->Format);
        m_input->setHelpId(c->HelpId);
        const Variant value = recordsetValue(1, *c);
        m_input->setText(value.isNull() || value.isEmpty() ? QString() : value.toString());
    }
    updateScrollBar();
    if (m_view && MajEcran)
        m_view->redrawAll();
}

int Scroll::EcritLigne(const QString& colonne)
{
    if (!m_recordset || m_curlig < 1 || m_curlig > m_bookmarks.size())
        return fo::core::WriteFailed;
    if (m_bufferLine != m_curlig)
        loadBuffer(m_curlig);
    const QByteArray bookmark = m_bookmarks[m_curlig - 1];
    const auto& fields = m_recordset->Fields();
    // A new line adds a record whose text fields start as empty strings and numeric fields as 0;
    // counters and dates are not set.
    if (bookmark.isEmpty()) {
        m_recordset->AddNew();
        for (const auto& f : fields) {
            if (f.isCounter() || f.Type == fo::dao::dbDate)
                continue;
            if (isTextField(f.Type))
                m_recordset->setValue(f.Name, QString());
            else if (isNumberField(f.Type))
                m_recordset->setValue(f.Name, 0);
        }
    } else {
        if (!positionOn(m_curlig)) {
            m_recordDeleted = true;
            return fo::core::WriteFailed;
        }
        m_recordset->Edit();
    }
    // Writes only columns that have a field, lack NotWritten, match colonne case-insensitively
    // when it is given, and have a loaded slot. Untouched slots keep the stored value.
    for (int i = 1; i <= NbCol(); ++i) {
        const Colonne* c = Col(i);
        if (c->Champ.isEmpty() || (c->Style & colstyle::NotWritten))
            continue;
        if (!colonne.isEmpty() && c->Identifiant.compare(colonne, Qt::CaseInsensitive) != 0)
            continue;
        const int slot = c->Corres;
        if (slot < 1 || slot > m_loaded.size() || !m_loaded[slot - 1])
            continue;
        const int index = m_recordset->fieldIndex(c->Champ);
        if (index < 0)
            continue;
        const int type = fields[index].Type;
        Variant value = m_buffer[slot - 1];
        // Blank values become 0 for numbers, null for dates and an empty string for the rest.
        if (fo::core::IsBlank(value)) {
            if (isNumberField(type))
                value = 0;
            else if (type == fo::dao::dbDate)
                value = Variant::null();
            else
                value = QString();
        }
        m_recordset->setValue(index, value);
    }
    if (fo::core::UpdateRecord(*m_recordset) != fo::core::WriteOk)
        return fo::core::WriteFailed;
    // A new record's bookmark is taken from LastModified, so the line now maps to that record.
    if (bookmark.isEmpty()) {
        m_bookmarks[m_curlig - 1] = m_recordset->LastModified();
        positionOn(m_curlig);
    }
    m_dataPresent = true;
    m_lineModified = false;
    return fo::core::WriteOk;
}

// Fails on a line without a record; otherwise makes it the current line and reloads its buffer.
bool Scroll::PositDirect(int ligne)
{
    if (ligne < 1 || ligne > m_bookmarks.size() || m_bookmarks[ligne - 1].isEmpty())
        return false;
    if (!positionOn(ligne))
        return false;
    m_curlig = ligne;
    m_bufferLine = 0;
    loadBuffer(ligne);
    return true;
}

// Deletes the line's record and its bookmark at once; the line count drops by one but not below 1.
bool Scroll::SupprimeDirect(int ligne)
{
    if (ligne < 1 || ligne > m_bookmarks.size() || !positionOn(ligne))
        return false;
    if (fo::core::DeleteRecord(*m_recordset) != fo::core::WriteOk)
        return false;
    m_bookmarks.removeAt(ligne - 1);
    if (m_bookmarks.isEmpty())
        m_bookmarks.append(QByteArray());
    m_curMaxLigne = std::max(m_curMaxLigne - 1, 1);
    if (m_curlig > m_curMaxLigne)
        m_curlig = m_curMaxLigne;
    loadBuffer(m_curlig);
    return true;
}

} // namespace fo::grid
