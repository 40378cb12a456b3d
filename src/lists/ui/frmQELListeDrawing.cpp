// The list window's page: drawing by rows read on demand, moves, keys, mouse, marks and totals.
#include "CellTexts.h"
#include "ListCanvas.h"
#include "PageRows.h"
#include "core/data/Profiles.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "frmQELListe.h"
#include "lists/ListFormat.h"
#include "lists/ListSql.h"
#include "platform/dao/Database.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/RuntimeError.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

namespace fo::lists {

using vb::Variant;

namespace {

// Unpacks a colour packed with red in the low byte, green in the next and blue in the third. For
// example, 0x0000FF gives red 255, green 0 and blue 0. Row colours from RowColour arrive packed
// the same way.
QColor fromVbColour(long c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Fixed page colours in the same packed form, built once when the program loads.
const QColor MarkedBackground = fromVbColour(0xC0FFFF);
const QColor GridLine = fromVbColour(0xC0C0C0);
const QColor TotalsLine = fromVbColour(0xFF0000);

// Key codes of the original keyboard handling.
int vbKeyCode(int qtKey)
{
    // Letters, digits and function keys map by their offset from the first of their range:
    // Qt::Key_C gives 65 + 2 = 67 and Key_F2 gives 113. Any key not listed gives 0, and
    // keyPressEvent then treats it as bound to no button.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 65 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 48 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return 112 + (qtKey - Qt::Key_F1);
    // The remaining codes are the ones handleListKey switches on: 32 for Space, 33 to 36 for
    // paging, Home and End, and 37 to 40 for the arrows.
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

// A one-pixel line across or down the page, as the pen draws it, both ends included: a fill is
// a copy of the colour where the pen would blend pixel by pixel.
void fillLine(QPainter& p, const QPoint& from, const QPoint& to, const QColor& colour)
{
    // A QRect built from two corners covers both of them. normalized() keeps it valid when from
    // lies right of or below to.
    p.fillRect(QRect(from, to).normalized(), colour);
}

} // namespace

// Watches the program's whole input while Ctrl or Shift is down on the list: another key or a
// click, whichever window or field takes it, means the modifier was not pressed alone.
class LoneModifierWatch : public QObject {
public:
    // Keeps a reference to the list's m_aloneModifier, so the filter clears the list's own flag.
    // The watch is created as the list's child.
    LoneModifierWatch(int& modifier, QObject* parent) : QObject(parent), m_modifier(modifier) { }
    // Installed on the application, so it sees the events of every object, not only the list.
    // keyPressEvent starts it at each lone Ctrl or Shift press. keyReleaseEvent stops it, and so
    // does the first event that disqualifies the modifier.
    void start() { qApp->installEventFilter(this); }
    void stop() { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride: // a key a shortcut takes comes as no key press
        case QEvent::KeyPress:
            // The modifier repeated while held is still alone.
            if (static_cast<QKeyEvent*>(event)->key() == m_modifier)
                break;
            [[fallthrough]];
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            // Clearing the shared flag makes the coming release open nothing. One such event is
            // enough, so the watch removes itself at once.
            m_modifier = 0;
            stop();
            break;
        default:
            break;
        }
        // Returns false so the event still reaches its target: the watch only observes.
        return false;
    }

private:
    int& m_modifier;
};

// ---- canvas ----

ListCanvas::ListCanvas(frmQELListe* list)
    : QWidget(list)
    , m_list(list)
{
    setObjectName(QStringLiteral("pic"));
    // Mouse tracking sends moves without a button to canvasMouse. That is what sets the resize
    // cursor over header edges and records m_lastMouse for GetDernExpMove.
    setMouseTracking(true);
    // Tells Qt that paintEvent covers every pixel, so the background is not cleared before it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ListCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The page, opaque, covers the area once drawn: white only where it does not reach.
    const QPixmap& page = m_list->m_pic;
    if (page.width() < width() || page.height() < height() || page.hasAlphaChannel())
        p.fillRect(rect(), Qt::white);
    p.drawPixmap(0, 0, page);
}

QVariant ListCanvas::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query != Qt::ImCursorRectangle)
        return QWidget::inputMethodQuery(query);
    return QRect(0, m_list->m_headerHeight + m_list->m_cursorLine * m_list->m_rowHeight, width(), m_list->m_rowHeight);
}

void ListCanvas::mousePressEvent(QMouseEvent* event)
{
    // Press, move and release all go to one handler, which tells them apart by event type.
    m_list->canvasMouse(event);
}
void ListCanvas::mouseMoveEvent(QMouseEvent* event)
{
    m_list->canvasMouse(event);
}
void ListCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    m_list->canvasMouse(event);
}
void ListCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_list->canvasDoubleClick(event);
}

void ListCanvas::wheelEvent(QWheelEvent* event)
{
    // Each wheel event becomes a relative move of three rows, whatever the size of the delta. A
    // positive delta moves back; zero or negative moves forward.
    m_list->Positionne(event->angleDelta().y() > 0 ? -3 : 3);
}

// Acts only on key presses in the quick-search box. Returning true keeps the key from the box
// itself.
bool frmQELListe::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_txtRecherche && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The list's own Enter handling is skipped while the box is active.
            RechercheRapide(false);
            return true;
        // Up and Down leave the box for the page. The key is consumed, so the cursor does not move
        // on this press.
        case Qt::Key_Up:
        case Qt::Key_Down:
            m_canvas->setFocus();
            return true;
        // Ctrl+R here does what keyPressEvent does for Ctrl+R on the list, so the shortcut works
        // from both places.
        case Qt::Key_R:
            if (key->modifiers() & Qt::ControlModifier) {
                PrepareRecherche(-3);
                return true;
            }
            break;
        default:
            break;
        }
    }
    // Other keys and other watched objects go to the default filter.
    return QWidget::eventFilter(watched, event);
}

void frmQELListe::keyReleaseEvent(QKeyEvent* event)
{
    // Ctrl or Shift pressed and released alone: the view manager or the options menu.
    const int alone = m_aloneModifier;
    // The flag is read and cleared first, so any release, of whatever key, ends the lone-modifier
    // state.
    m_aloneModifier = 0;
    // The application-wide watch is removed at each release, so it does not keep filtering every
    // event of the program.
    if (m_loneWatch)
        m_loneWatch->stop();
    // Ctrl released after being pressed alone opens the view manager. Shift opens the options menu
    // in the same way, a third of the way across and just below the header.
    if (alone == Qt::Key_Control && event->key() == Qt::Key_Control)
        OpenViewManager();
    else if (alone == Qt::Key_Shift && event->key() == Qt::Key_Shift)
        AffPopupMenu(-1, m_canvas->width() / 3, m_headerHeight + 4);
    else
        QWidget::keyReleaseEvent(event);
}

// ---- font and geometry ----

void frmQELListe::ChangePolice(bool fromProfile)
{
    // Reads the font settings from the Listes section of the profile. Each setting applies only
    // when present, so an absent one keeps that part of the current font.
    if (fromProfile) {
        QFont f = font();
        // A failing read or conversion is swallowed. The settings applied to f before it are kept,
        // and the font is still set.
        try {
            const QString name = core::ReadIni(QStringLiteral("Listes"), QStringLiteral("FontName"));
            const QString size = core::ReadIni(QStringLiteral("Listes"), QStringLiteral("FontSize"));
            const QString bold = core::ReadIni(QStringLiteral("Listes"), QStringLiteral("FontBold"));
            const QString italic = core::ReadIni(QStringLiteral("Listes"), QStringLiteral("FontItalic"));
            if (!name.isEmpty())
                f.setFamily(name);
            // The size must convert to a positive number. An empty or non-numeric text gives zero
            // and leaves the size unchanged.
            if (vb::Val(size) > 0)
                f.setPointSizeF(vb::Val(size));
            if (!bold.isEmpty())
                f.setBold(vb::CBool(Variant(bold)));
            if (!italic.isEmpty())
                f.setItalic(vb::CBool(Variant(italic)));
        } catch (const vb::RuntimeError&) {
        } catch (const std::exception&) {
        }
        setFont(f);
    }
    // Heights are recomputed from the current font in every case. drawPage's call with false
    // therefore still picks up a changed m_linesPerRecord.
    const QFontMetrics fm(font());
    m_headerHeight = fm.height() + 3;
    // The header gets 3 pixels above the font height. A record of several lines gets one extra
    // pixel: a font height of 15 gives 46 for 3 lines and 15 for one.
    m_rowHeight = fm.height() * m_linesPerRecord + (m_linesPerRecord > 1 ? 1 : 0);
}

int frmQELListe::zoom100() const
{
    // Measured once per font: shaping the text again at every page costs as much as a cell.
    if (m_zoomFont != font() || m_zoom100 < 0) {
        m_zoomFont = font();
        // The sample text's width in pixels, times 100, divided by 19, and at least 1. For
        // example, 38 pixels give 200, so drawPage's zoom becomes 2.0 pixels per reference unit.
        m_zoom100 = std::max(1, QFontMetrics(m_zoomFont).horizontalAdvance(QStringLiteral("AIM")) * 100 / 19);
    }
    return m_zoom100;
}

// Moves the recordset to a zero-based row. Returns false without a recordset, for a negative row,
// or when the recordset refuses the position, so callers use it to test whether a row exists. It
// is const towards the window only: the recordset's current row changes, and callers move back to
// absolutePosition afterwards.
bool frmQELListe::gotoPosition(long position) const
{
    if (!m_rcs || position < 0)
        return false;
    try {
        m_rcs->setAbsolutePosition(position);
        return true;
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

// Fills values with every field of the row at position, and bookmark with its bookmark. Returns
// false only when the row cannot be reached. The recordset is left on that row.
bool frmQELListe::readRow(long position, std::vector<Variant>& values, QByteArray& bookmark) const
{
    values.clear();
    bookmark.clear();
    if (!gotoPosition(position))
        return false;
    try {
        // A row whose bookmark cannot be read keeps an empty one, and drawPage then never shows it
        // as marked.
        bookmark = m_rcs->Bookmark();
    } catch (const vb::RuntimeError&) {
    }
    const size_t n = m_rcs->Fields().size();
    values.resize(n);
    for (size_t i = 0; i < n; ++i)
        try {
            values[i] = m_rcs->value(int(i));
        } catch (const vb::RuntimeError&) {
            values[i] = Variant::null(); // deleted by another station: the cells stay empty
        }
    return true;
}

// Returns the index of the last row, or -1 without a recordset or on a failing move. The recordset
// is put back on the cursor's row. For example, 120 rows give 119.
long frmQELListe::lastPosition()
{
    if (!m_rcs)
        return -1;
    // NbrTotal is called before the move to the last row; its result is not kept here.
    NbrTotal();
    try {
        const long current = absolutePosition();
        m_rcs->MoveLast();
        const long last = m_rcs->AbsolutePosition();
        gotoPosition(current);
        return last;
    } catch (const vb::RuntimeError&) {
        return -1;
    }
}

// ---- drawing ----

void frmQELListe::AffPage()
{
    drawPage();
}
// The owner wrote through its own recordsets: the rows are read again, the cursor kept. The
// owner is in the middle of its write: a row that moved or left is not reported back to it.
void frmQELListe::MajListe()
{
    // The rows are read again only with a recordset, and while the list is neither unloaded,
    // rebuilding nor suspended. Otherwise the page is only drawn, which returns at once without a
    // recordset.
    if (m_rcs && !m_unloaded && !m_rebuilding && !m_suspended) {
        // The flag is up only for the RegenereRcs call. AffPosition checks it and then does not
        // report the row change to the owner.
        m_ownerRefresh = true;
        RegenereRcs();
        m_ownerRefresh = false;
    } else {
        drawPage();
    }
}
void frmQELListe::MajLigne()
{
    // A single row's update reads the whole list again, just as MajListe does.
    MajListe();
}

void frmQELListe::drawWholePage()
{
    // Forgetting the stored rows keeps drawPage from copying anything: the page is filled white
    // and every row is drawn.
    m_pageRows->forget();
    drawPage();
}

void frmQELListe::drawPage()
{
    // There is nothing to draw without a recordset or after unloading, and the old pixmap stays
    // shown.
    if (!m_rcs || m_unloaded)
        return;
    // The heights follow the font again before the page is sized.
    ChangePolice(false);
    // At least 1 by 1, so a canvas not yet shown still yields a valid pixmap.
    const QSize size = m_canvas->size().expandedTo(QSize(1, 1));
    const bool sameSize = m_pic.size() == size;
    // A new pixmap is made only on a size change. Otherwise the old one is kept, so that its rows
    // can be scrolled inside it.
    if (!sameSize)
        m_pic = QPixmap(size);
    const int totalsHeight = m_totalsShown ? m_rowHeight + 2 : 0;
    // The rows that fit below the header and the totals line, kept from 1 to 101. For example, a
    // height of 200, a header of 18, no totals and rows of 16 give (200 - 18) / 16 = 11.
    m_rowsPerPage
        = std::clamp((size.height() - m_headerHeight - totalsHeight) / std::max(1, m_rowHeight), 1, 101);
    const double zoom = double(zoom100()) / 100.0;
    // The pixel rectangle of column c: reference units times the zoom. Columns from m_fixedColumns
    // on shift left by the horizontal scroll offset; the fixed ones stay put. For example, left
    // 10, right 40, zoom 2 and offset 30 give x from -10 to 50.
    auto columnRect = [&](size_t c, int top, int height) {
        int x1 = int(m_columns[c].left * zoom);
        int x2 = int(m_columns[c].right * zoom);
        if (int(c) >= m_fixedColumns) {
            x1 -= m_hOffset;
            x2 -= m_hOffset;
        }
        return QRect(x1, top, x2 - x1, height);
    };
    // A column wholly left of 0, or wholly right of the page width, is skipped, which saves
    // formatting its text.
    auto offPage = [&](size_t c) {
        const QRect r = columnRect(c, 0, 1);
        return r.right() < 0 || r.left() > size.width();
    };

    // The page layout handed to PageRows. m_pageRows->canCopy compares it with the frame drawn
    // last.
    PageFrame frame;
    frame.size = size;
    frame.font = font();
    frame.rowHeight = m_rowHeight;
    frame.headerHeight = m_headerHeight;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const QRect r = columnRect(c, 0, 1);
        // For each column: its pixel left, its pixel right, and 1 for a right-aligned type or 0
        // otherwise.
        frame.columns.insert(frame.columns.end(), { r.left(), r.right(), IsRightAligned(m_columns[c].type) ? 1 : 0 });
        frame.titles << m_columns[c].title;
    }
    frame.sortColumn = m_sortColumn;
    frame.sortDescending = m_sortDescending;
    // texts gathers every string the page shows (titles, cells and totals) for the check that none
    // reaches past its row.
    QStringList texts = frame.titles;

    // Rows, read one after another from the page's first row.
    const long savedTop = m_top;
    // The top row is copied before the loop, since readRow moves the recordset while m_top stays
    // put.
    std::vector<PageRow> rows;
    rows.reserve(size_t(m_rowsPerPage));
    std::vector<Variant> values;
    QByteArray bookmark;
    // BOF is set when the page starts at row 0, and EOF as soon as a row of the page cannot be
    // read.
    m_bof = m_top == 0;
    m_eof = false;
    for (int line = 0; line < m_rowsPerPage; ++line) {
        if (!readRow(savedTop + line, values, bookmark)) {
            m_eof = true;
            break;
        }
        PageRow row;
        // Marked shading appears only in multi-select lists, and only for rows that have a
        // bookmark.
        row.marked = !bookmark.isEmpty() && m_marks.isMarked(bookmark) && m_multiSelect;
        // The colour comes from the rules applied to the row's full values, so a rule may test
        // fields no column shows.
        row.colour = RowColour(m_rules, values);
        for (size_t c = 0; c < m_columns.size(); ++c) {
            // An off-page column still gets an empty text, so row.texts stays indexed by column.
            if (offPage(c)) {
                row.texts << QString();
                continue;
            }
            const ListColumn& col = m_columns[c];
            row.texts << FormatListValue(values[size_t(col.field)], col.type, col.format);
        }
        texts << row.texts;
        rows.push_back(std::move(row));
    }
    const int drawn = int(rows.size());
    QStringList totals;
    // Totals are not drawn while the window is minimised, even with m_totalsShown set.
    const bool totalsDrawn = m_totalsShown && !isMinimized();
    if (totalsDrawn)
        for (size_t c = 0; c < m_columns.size() && c < m_totals.size(); ++c) {
            totals << (m_columns[c].totalisable ? FormatListValue(m_totals[c], m_columns[c].type, m_columns[c].format)
                                                : QString());
        }
    texts << totals;
    // Rows of the drawn page still in view are copied only when no text reaches past its row.
    const bool inRows = m_linesPerRecord == 1 && drawn == m_rowsPerPage
        && PageRows::staysInRow(texts, frame.font, m_rowHeight);

    // The rows still in view keep their pixels: moved with the page, the others drawn again.
    std::vector<bool> kept(size_t(drawn), false);
    // Besides inRows, the pixmap must have kept its size and PageRows must accept the frame.
    // Otherwise the page is filled white and drawn whole.
    const bool copying = inRows && sameSize && m_pageRows->canCopy(frame);
    if (copying) {
        // The rows the top has moved since the last drawing. For example, a last top of 100 and a
        // top of 103 now give 3, so the old rows scroll up three row heights.
        const long shift = savedTop - m_pageRows->top();
        for (int line = 0; line < drawn; ++line)
            kept[size_t(line)] = m_pageRows->sameRow(frame, savedTop, line, rows[size_t(line)]) >= 0;
        // Only the band of rows scrolls; the header and totals stay in place. A shift of a whole
        // page or more scrolls nothing.
        if (shift != 0 && std::abs(shift) < m_rowsPerPage)
            m_pic.scroll(0, int(-shift * m_rowHeight),
                QRect(0, m_headerHeight, size.width(), m_rowsPerPage * m_rowHeight));
    } else {
        m_pic.fill(Qt::white);
    }
    QPainter p(&m_pic);
    p.setFont(font());

    // Header: raised cells, the sort column with its triangle.
    for (size_t c = 0; c < m_columns.size() && !copying; ++c) {
        const QRect r = columnRect(c, 0, m_headerHeight);
        // A raised cell: a grey face, white top and left edges, dark grey bottom and right edges.
        p.fillRect(r, QColor(0xC0, 0xC0, 0xC0));
        fillLine(p, r.topLeft(), r.topRight(), Qt::white);
        fillLine(p, r.topLeft(), r.bottomLeft(), Qt::white);
        fillLine(p, r.bottomLeft(), r.bottomRight(), QColor(0x80, 0x80, 0x80));
        fillLine(p, r.topRight(), r.bottomRight(), QColor(0x80, 0x80, 0x80));
        p.setPen(Qt::black);
        // A title wider than its column ends with an ellipsis, never cut in a word.
        const QRect titleRect = r.adjusted(3, 0, -10, 0);
        // The title rectangle keeps 3 pixels on the left and 10 on the right, room for the sort
        // triangle.
        m_cellTexts->draw(p, titleRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
            p.fontMetrics().elidedText(m_columns[c].title, Qt::ElideRight, qMax(0, titleRect.width())));
        if (int(c) == m_sortColumn) {
            // The triangle is centred 7 pixels in from the column's right edge. It points down for
            // a descending sort and up for an ascending one.
            const int cx = r.right() - 7, cy = r.center().y();
            QPolygon tri;
            if (m_sortDescending)
                tri << QPoint(cx - 3, cy - 2) << QPoint(cx + 3, cy - 2) << QPoint(cx, cy + 2);
            else
                tri << QPoint(cx - 3, cy + 2) << QPoint(cx + 3, cy + 2) << QPoint(cx, cy - 2);
            p.setBrush(Qt::black);
            p.drawPolygon(tri);
            p.setBrush(Qt::NoBrush);
        }
    }

    // Counts only the rows painted now; kept rows stay as they were scrolled.
    m_rowsDrawn = 0;
    for (int line = 0; line < drawn; ++line) {
        if (kept[size_t(line)])
            continue;
        ++m_rowsDrawn;
        const PageRow& row = rows[size_t(line)];
        const int y = m_headerHeight + line * m_rowHeight;
        // Over a copied page the row's band is cleared first, since its old pixels may belong to
        // another row.
        if (copying)
            p.fillRect(QRect(0, y, size.width(), m_rowHeight), Qt::white);
        if (row.marked)
            p.fillRect(QRect(0, y, size.width(), m_rowHeight), MarkedBackground);
        // A negative colour from the rules means none, and the text is black.
        p.setPen(row.colour < 0 ? QColor(Qt::black) : fromVbColour(row.colour));
        for (size_t c = 0; c < m_columns.size(); ++c) {
            if (offPage(c))
                continue;
            const QRect r = columnRect(c, y, m_rowHeight);
            int flags = IsRightAligned(m_columns[c].type) ? Qt::AlignRight : Qt::AlignLeft;
            // Records of several lines wrap from the top of the cell. A single line is centred
            // vertically and never wraps.
            flags |= m_linesPerRecord > 1 ? (Qt::AlignTop | Qt::TextWordWrap)
                                          : (Qt::AlignVCenter | Qt::TextSingleLine);
            m_cellTexts->draw(p, r.adjusted(2, 0, -3, 0), flags, row.texts[qsizetype(c)]);
        }
        // The horizontal grid line lies on the last pixel row of each row.
        fillLine(p, QPoint(0, y + m_rowHeight - 1), QPoint(size.width(), y + m_rowHeight - 1), GridLine);
    }
    const int bottom = m_headerHeight + drawn * m_rowHeight;
    // When copying, column lines are drawn only for the rows drawn again, and the area below the
    // last row is wiped. On a full drawing, one line per column runs from the header down to the
    // last row.
    if (copying) {
        // Drawn row by row: with no text past its row, the lines come out as drawn down the page.
        for (int line = 0; line < drawn; ++line) {
            if (kept[size_t(line)])
                continue;
            for (size_t c = 0; c < m_columns.size(); ++c) {
                const QRect r = columnRect(c, m_headerHeight + line * m_rowHeight, m_rowHeight);
                fillLine(p, QPoint(r.right(), r.top()), QPoint(r.right(), r.bottom()), GridLine);
            }
        }
        p.fillRect(QRect(0, bottom, size.width(), size.height() - bottom), Qt::white);
    } else {
        for (size_t c = 0; c < m_columns.size(); ++c) {
            const QRect r = columnRect(c, m_headerHeight, bottom - m_headerHeight);
            fillLine(p, QPoint(r.right(), r.top()), QPoint(r.right(), r.bottom()), GridLine);
        }
    }
    if (drawn > 0) {
        if (m_cursorLine >= drawn)
            m_cursorLine = drawn - 1;
        const QRect cursor(0, m_headerHeight + m_cursorLine * m_rowHeight, size.width(), m_rowHeight);
        fillLine(p, cursor.topLeft(), cursor.topRight(), Qt::black);
        fillLine(p, cursor.bottomLeft(), cursor.bottomRight(), Qt::black);
        fillLine(p, cursor.topLeft(), cursor.bottomLeft(), Qt::black);
        fillLine(p, cursor.topRight(), cursor.bottomRight(), Qt::black);
    } else {
        m_cursorLine = 0;
    }
    if (totalsDrawn) {
        // The totals sit on the canvas's bottom row, under a line one pixel above it.
        const int y = size.height() - m_rowHeight - 1;
        fillLine(p, QPoint(0, y - 1), QPoint(size.width(), y - 1), TotalsLine);
        p.setPen(Qt::black);
        for (size_t c = 0; c < m_columns.size() && c < m_totals.size(); ++c) {
            if (!m_columns[c].totalisable)
                continue;
            const QRect r = columnRect(c, y, m_rowHeight);
            p.drawText(r.adjusted(2, 0, -3, 0),
                (IsRightAligned(m_columns[c].type) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                totals[qsizetype(c)]);
        }
    }
    // PageRows keeps this frame, the top, the rows and the cursor line, against which the next
    // drawing decides what to copy.
    m_pageRows->drawn(std::move(frame), savedTop, std::move(rows), m_cursorLine, inRows);
    p.end();
    // readRow left the recordset on the last row read, so it goes back to the cursor's row.
    gotoPosition(absolutePosition());
    // The horizontal range is the columns' total pixel width less the page width, never below
    // zero. For example, 900 and 600 give 0 to 300.
    const int totalWidth = m_columns.empty() ? 0 : int(m_columns.back().right * zoom);
    m_hscroll->setRange(0, std::max(0, totalWidth - size.width()));
    m_canvas->update();
}

// Reads the row again instead of using the drawn page, so the text reflects the data now. After a
// read, the recordset goes back to the cursor's row.
QString frmQELListe::cellText(int pageRow, int column) const
{
    std::vector<Variant> values;
    QByteArray bookmark;
    if (column < 0 || column >= int(m_columns.size()) || !readRow(m_top + pageRow, values, bookmark))
        return {};
    const ListColumn& c = m_columns[size_t(column)];
    const QString text = FormatListValue(values[size_t(c.field)], c.type, c.format);
    gotoPosition(m_top + m_cursorLine);
    return text;
}

// Returns -1 when the row cannot be read, the same value drawPage takes as no colour.
long frmQELListe::rowColour(int pageRow) const
{
    std::vector<Variant> values;
    QByteArray bookmark;
    if (!readRow(m_top + pageRow, values, bookmark))
        return -1;
    gotoPosition(m_top + m_cursorLine);
    return RowColour(m_rules, values);
}

// The rules are prepared against the recordset's fields and the list's table. Without a recordset
// they are only stored, and AffPage then draws nothing.
void frmQELListe::setColourRules(std::vector<ColourRule> rules)
{
    m_rules = std::move(rules);
    if (m_rcs)
        PrepareColourRules(m_rules, m_db.get(), m_rcs->Fields(), m_table);
    AffPage();
}

// ---- moves ----

void frmQELListe::Positionne(long saut, int typePosit, const QByteArray& bookmark)
{
    if (!m_rcs)
        return;
    const long current = absolutePosition();
    long target = current;
    // The target depends on the kind of move. 0 is the first row and 1 the last. 2 is the absolute
    // row saut, 4 the row of a bookmark, and 5 the vertical scrollbar's value. Anything else, such
    // as 3, means saut rows from the cursor.
    switch (typePosit) {
    case 0:
        target = 0;
        break;
    case 1:
        target = lastPosition();
        break;
    case 2:
        target = saut;
        break;
    case 4:
        try {
            // A bookmark that no longer resolves leaves the list as it was.
            m_rcs->setBookmark(bookmark);
            target = m_rcs->AbsolutePosition();
        } catch (const vb::RuntimeError&) {
            return;
        }
        break;
    case 5:
        target = m_vscroll->value();
        break;
    default:
        target = current + saut;
        break;
    }
    // A target before the first row is clamped to 0.
    if (target < 0)
        target = 0;
    // A target past the end falls back to the last row: 250 in a list of 200 gives 199. With no
    // readable last row, nothing moves.
    if (!gotoPosition(target)) {
        const long last = lastPosition();
        if (last < 0)
            return;
        target = std::min(target, last);
    }
    const int rows = std::max(1, m_rowsPerPage);
    const long bottom = m_top + rows - 1;
    const bool relative = typePosit == 3 || typePosit == 4 || typePosit == 5;
    // Relative moves (3, 4 and 5) that land inside the page move only the cursor.
    if (relative && target >= m_top && target <= bottom) {
        // Within the page: only the cursor moves.
    } else if (typePosit == 3 && target > bottom && target - bottom < rows) {
        // A step just below the page scrolls it so that the target is the last line. For example,
        // top 0, 10 rows and target 12 give top 3.
        m_top = target - rows + 1;
    } else if (typePosit == 3 && target < m_top && m_top - target < rows) {
        // A step just above the page puts the target on the first line.
        m_top = target;
    } else if (typePosit == 1) {
        // A move to the last row puts it on the bottom line.
        m_top = std::max(0L, target - rows + 1);
    } else if (target < current) {
        // Other moves backwards put the target at the top.
        m_top = target;
    } else {
        // Other moves forwards put the target in the middle of the page. For example, target 500
        // with 20 rows gives top 490.
        m_top = std::max(0L, target - rows / 2);
    }
    m_cursorLine = int(target - m_top);
    // Drawing comes first, since it clamps m_cursorLine to the rows read. Then the scrollbar and
    // the owner are updated.
    AffPage();
    AffPosition();
}

void frmQELListe::AffPosition()
{
    if (!m_rcs)
        return;
    // The scrollbar spans the rows counted so far, capped at 32767: 40 rows give 0 to 39.
    const long known = countedRows();
    m_vscroll->setRange(0, int(std::clamp(known - 1, 0L, 32767L)));
    m_vscroll->setPageStep(std::max(1, m_rowsPerPage));
    const long pos = absolutePosition();
    m_vscroll->setValue(int(std::min(pos, 32767L)));
    // The owner hears of a row change only when the position differs from the last one recorded,
    // and never while rebuilding or suspended. During an owner refresh the position is still
    // recorded, so the same row is not reported afterwards.
    if (pos != m_notifiedPosition && !m_rebuilding && !m_suspended) {
        m_notifiedPosition = pos;
        if (!m_ownerRefresh)
            notifyOwner(core::listcode::RowChanged);
    }
}

// Returns the first column whose span holds x or, when onEdge is asked for, whose right edge lies
// within 3 pixels of x; -1 when none. Near a border, the left-hand column is returned and marked
// as on its edge.
int frmQELListe::columnAt(int x, bool* onEdge) const
{
    const double zoom = double(zoom100()) / 100.0;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        int x1 = int(m_columns[c].left * zoom), x2 = int(m_columns[c].right * zoom);
        if (int(c) >= m_fixedColumns) {
            x1 -= m_hOffset;
            x2 -= m_hOffset;
        }
        // *onEdge is overwritten for every column. Only its value for the column returned, or
        // false at the end, remains.
        if (onEdge)
            *onEdge = std::abs(x - x2) <= 3;
        if ((onEdge && *onEdge) || (x >= x1 && x < x2))
            return int(c);
    }
    if (onEdge)
        *onEdge = false;
    return -1;
}

int frmQELListe::rowAt(int y) const
{
    if (y < m_headerHeight)
        return -1;
    return (y - m_headerHeight) / std::max(1, m_rowHeight);
}

frmQELListe::ViewInfo frmQELListe::GetInfosVueCourante()
{
    ViewInfo info;
    info.id = GetID();
    info.recordset = m_rcs.get();
    info.table = m_table;
    info.viewName = m_viewName;
    // The widths are in reference units (right minus left), not in pixels.
    for (const ListColumn& c : m_columns)
        info.columns.push_back({ c.right - c.left, c.title, c.format, IsRightAligned(c.type) });
    return info;
}

QString frmQELListe::GetDernExpMove(
    Variant* value, QString* title, std::vector<Variant>* identity, bool* rowFound)
{
    // Uses the position recorded by the last mouse event over the canvas.
    const int column = columnAt(m_lastMouse.x());
    const int line = rowAt(m_lastMouse.y());
    // A row counts as found only when its line lies inside the page and the row can be reached.
    const bool found = line >= 0 && line < m_rowsPerPage && gotoPosition(m_top + line);
    if (rowFound)
        *rowFound = found;
    // Over no column, title, value and identity are left untouched.
    if (column < 0)
        return {};
    const ListColumn& c = m_columns[size_t(column)];
    if (title)
        *title = c.title;
    if (found) {
        try {
            if (value)
                *value = m_rcs->value(c.field);
            if (identity)
                *identity = currentKeys();
        } catch (const vb::RuntimeError&) {
        }
    }
    // The recordset goes back to the cursor's row, found or not.
    gotoPosition(absolutePosition());
    return c.expression;
}

void frmQELListe::canvasMouse(QMouseEvent* event)
{
    // Handlers trap run-time errors and go on.
    try {
        const QPoint pos = event->position().toPoint();
        m_lastMouse = pos;
        if (event->type() == QEvent::MouseButtonPress) {
            // Ctrl or Shift held for a click was not pressed alone: its release opens nothing.
            m_aloneModifier = 0;
            // Every press drops a pending header press or column resize.
            m_pressColumn = m_resizeColumn = -1;
            // A right click on a column title opens the column menu. Anywhere else it opens the
            // list menu, with the column under the pointer or -1.
            if (event->button() == Qt::RightButton) {
                const int c = columnAt(pos.x());
                if (pos.y() < m_headerHeight && c >= 0)
                    AffPopupMenuCol(c, pos.x(), pos.y());
                else
                    AffPopupMenu(c, pos.x(), pos.y());
                return;
            }
            if (event->button() != Qt::LeftButton)
                return;
            // In the header, a left press within 3 pixels of a column's right edge starts a
            // resize. Elsewhere it records the column, and the later move or release decides
            // between a drag and a click.
            if (pos.y() < m_headerHeight) {
                bool edge = false;
                const int c = columnAt(pos.x(), &edge);
                if (edge)
                    m_resizeColumn = c;
                else
                    m_pressColumn = c;
                m_pressPoint = pos;
                return;
            }
            const int line = rowAt(pos.y());
            // A click on a line past the page, or below the last row, leaves the cursor and puts
            // the recordset back on its row.
            if (line < 0 || line >= m_rowsPerPage || !gotoPosition(m_top + line)) {
                gotoPosition(absolutePosition());
                return;
            }
            m_cursorLine = line;
            // With Shift, Ctrl or Alt held, the clicked row's mark is toggled. Selectionne works
            // on the cursor's row, which was just set to this one.
            if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
                Selectionne(false);
            AffPage();
            AffPosition();
            return;
        }
        if (event->type() == QEvent::MouseMove) {
            if (m_resizeColumn >= 0 && (event->buttons() & Qt::LeftButton)) {
                const double zoom = double(zoom100()) / 100.0;
                // The pointer's x plus the scroll offset (for scrolling columns), divided by the
                // zoom, gives the new right edge in reference units. It stays at least 3 units
                // past the left edge. For example, x 150, offset 50 and zoom 2 give 100.
                const double offset = m_resizeColumn >= m_fixedColumns ? m_hOffset : 0;
                const double right
                    = std::max(m_columns[size_t(m_resizeColumn)].left + 3, (pos.x() + offset) / zoom);
                const double shift = right - m_columns[size_t(m_resizeColumn)].right;
                m_columns[size_t(m_resizeColumn)].right = right;
                // Every column after it moves by the same amount, so the columns stay end to end.
                for (size_t c = size_t(m_resizeColumn) + 1; c < m_columns.size(); ++c) {
                    m_columns[c].left += shift;
                    m_columns[c].right += shift;
                }
                m_presentationModified = true;
                AffPage();
                return;
            }
            // A drag of more than 10 pixels, measured as x plus y, starts moving the column. This
            // happens only when views may be changed, the default statement is not in use and the
            // view may be modified.
            if (m_pressColumn >= 0 && m_movingColumn < 0 && (event->buttons() & Qt::LeftButton)
                && (pos - m_pressPoint).manhattanLength() > 10 && MayChangeViews() && !m_defaultSqlInUse
                && m_viewModifiable) {
                ModifieColonnage(1, m_pressColumn);
                // ModifieColonnage sets m_movingColumn when the move starts, and only then does
                // the cursor change.
                if (m_movingColumn >= 0)
                    m_canvas->setCursor(Qt::DragMoveCursor);
                return;
            }
            bool edge = false;
            if (pos.y() < m_headerHeight && columnAt(pos.x(), &edge) >= 0 && edge)
                m_canvas->setCursor(Qt::SizeHorCursor);
            else
                m_canvas->unsetCursor();
            return;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            if (m_movingColumn >= 0) {
                m_canvas->unsetCursor();
                // A drop past the last column gives the column count, which means a move to the
                // end.
                int drop = columnAt(pos.x());
                if (drop < 0)
                    drop = int(m_columns.size());
                m_pressColumn = m_resizeColumn = -1;
                changeColumns(3, drop);
                return;
            }
            // A release within 10 pixels of a header press, still in the header, is a click and
            // sorts by that column. The order is descending when the column was already sorted
            // ascending, ascending otherwise.
            if (m_pressColumn >= 0 && (pos - m_pressPoint).manhattanLength() <= 10
                && pos.y() < m_headerHeight) {
                const int c = m_pressColumn;
                m_lastClickExpression = m_columns[size_t(c)].expression;
                ModifOrderBy(m_sortColumn == c && !m_sortDescending ? 20 : 21, c);
            }
            m_pressColumn = m_resizeColumn = -1;
        }
    } catch (const vb::RuntimeError&) {
    }
}

void frmQELListe::canvasDoubleClick(QMouseEvent* event)
{
    // Handlers trap run-time errors and go on.
    try {
        // A double click in the header does nothing.
        if (rowAt(int(event->position().y())) < 0)
            return;
        // Presses the first button bound to Enter or, when there is none, the first bound to F2.
        // Gaps and check boxes never count.
        for (int key : { ListButtonEntry::KeyEnter, ListButtonEntry::KeyF2 })
            for (const ListButtonEntry& b : m_buttons)
                if (!b.gap && !b.checkBox && b.keyCode == key) {
                    pressButton(b.index);
                    return;
                }
    } catch (const vb::RuntimeError&) {
    }
}

void frmQELListe::keyPressEvent(QKeyEvent* event)
{
    // Handlers trap run-time errors and go on.
    try {
        // Any key press resets the lone-modifier state; only a press of Ctrl or Shift starts it.
        m_aloneModifier = event->key() == Qt::Key_Control || event->key() == Qt::Key_Shift ? event->key() : 0;
        if (m_aloneModifier) {
            // Keys that go to the search box or move the focus away never reach the list.
            if (!m_loneWatch)
                m_loneWatch = new LoneModifierWatch(m_aloneModifier, this);
            // One watch is created on first need and reused after that. It is the list's child.
            m_loneWatch->start();
            return;
        }
        // Escape cancels a column move under way without dropping the column.
        if (event->key() == Qt::Key_Escape && m_movingColumn >= 0) {
            m_movingColumn = -1;
            m_pressColumn = -1;
            m_canvas->unsetCursor();
            return;
        }
        // Shift+Enter searches for the next match of the quick search.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && (event->modifiers() & Qt::ShiftModifier)) {
            RechercheRapide(true);
            return;
        }
        if (event->key() == Qt::Key_R && (event->modifiers() & Qt::ControlModifier)) {
            PrepareRecherche(-3);
            return;
        }
        // Backspace shortens the search text while there is any. With an empty box, it goes on
        // like any other key.
        if (event->key() == Qt::Key_Backspace && !m_txtRecherche->text().isEmpty()) {
            m_txtRecherche->setText(m_txtRecherche->text().chopped(1));
            return;
        }
        // Keys without Ctrl or Alt go to the search first; searchKey returns true when it took the
        // key.
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            if (searchKey(event))
                return;
        }
        // From here on, keys are in vbKeyCode's numbers, and only Shift, Ctrl and Alt are kept
        // among the modifiers.
        const int key = vbKeyCode(event->key());
        const Qt::KeyboardModifiers mods
            = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // An unmodified key goes first to a button bound to its code. Enter and F2 stand in for
        // each other when only one of them is bound.
        if (key != 0 && mods == Qt::NoModifier) {
            auto pressKey = [this](int code) {
                for (const ListButtonEntry& b : m_buttons)
                    if (!b.gap && !b.checkBox && b.keyCode == code) {
                        pressButton(b.index);
                        return true;
                    }
                return false;
            };
            if (pressKey(key))
                return;
            if (key == ListButtonEntry::KeyEnter && pressKey(ListButtonEntry::KeyF2))
                return;
            if (key == ListButtonEntry::KeyF2 && pressKey(ListButtonEntry::KeyEnter))
                return;
            // Insert acts as the create icon only while that icon is shown (see updateIcons).
            if (key == ListButtonEntry::KeyInsert && BtnIco[3]->isVisible()) {
                notifyOwner(m_createIndex);
                return;
            }
        }
        // Keys no button took become list moves; the rest go to QWidget.
        if (handleListKey(key, mods))
            return;
        QWidget::keyPressEvent(event);
    } catch (const vb::RuntimeError&) {
    }
}

bool frmQELListe::handleListKey(int key, Qt::KeyboardModifiers mods)
{
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    switch (key) {
    // Down (40) and Up (38). With Ctrl they jump to the next or previous marked row. With Shift
    // they toggle the mark of the row left and of the row reached. Plain, they move one row.
    case 40:
    case 38: {
        const int step = key == 40 ? 1 : -1;
        if (ctrl) {
            const QByteArray b = GetSelection(step);
            // With no marked row in that direction, the cursor stays.
            if (!b.isEmpty())
                Positionne(0, 4, b);
            return true;
        }
        if (shift)
            Selectionne(false);
        Positionne(step);
        if (shift)
            Selectionne(true);
        return true;
    }
    // PageDown and PageUp move by the rows on a page.
    case 34:
        Positionne(std::max(1, m_rowsPerPage));
        return true;
    case 33:
        Positionne(-std::max(1, m_rowsPerPage));
        return true;
    // Home (36) goes to the first row, or with Ctrl to the first marked row. End (35) does
    // likewise with the last.
    case 36:
        if (ctrl) {
            const QByteArray b = GetSelection(1, 0);
            if (!b.isEmpty())
                Positionne(0, 4, b);
        } else {
            Positionne(0, 0);
        }
        return true;
    case 35:
        if (ctrl) {
            const QByteArray b = GetSelection(1, 1);
            if (!b.isEmpty())
                Positionne(0, 4, b);
        } else {
            Positionne(0, 1);
        }
        return true;
    // Left and Right scroll sideways by a tenth of the canvas width, at least 10 pixels. The
    // scrollbar keeps the value within its range.
    case 37:
    case 39: {
        const int step = std::max(10, m_canvas->width() / 10);
        m_hscroll->setValue(m_hscroll->value() + (key == 39 ? step : -step));
        return true;
    }
    // Space toggles the cursor row's mark and redraws the page.
    case 32:
        Selectionne(true);
        return true;
    // F1 (112) opens the help topic; F12 (123) applies the current view again.
    case 112:
        core::WindowManager::instance().ShowHelp(this, m_helpTopic);
        return true;
    case 123:
        if (m_viewId >= 0)
            SetVue(m_viewId);
        return true;
    default:
        return false;
    }
}

// ---- sorting ----

void frmQELListe::ModifOrderBy(int ordre, int column)
{
    if (column < 0 || column >= int(m_columns.size()) || !m_rcs)
        return;
    const ListColumn& c = m_columns[size_t(column)];
    // Long binary columns cannot be sorted: the user is told, and nothing changes.
    if (c.type == dao::dbLongBinary) {
        core::ShowMessage(QStringLiteral("i#Pas de tri possible sur ce champ."), QStringLiteral("Tri"));
        return;
    }
    QString expression = c.expression;
    // A stored memo field is sorted by its first 50 characters through Left$.
    if (!c.calculated && c.type == dao::dbMemo)
        expression = QStringLiteral("Left$(") + c.expression + QStringLiteral(", 50)");
    // The sort is rebuilt from the statement in use, or from the default one when none is set. The
    // statement is normalised and split into clauses, and only the part after WHERE gets the new
    // ORDER BY.
    SqlClauses parts = SplitSqlClauses(NormaliseListSql(m_sqlText.isEmpty() ? m_sqlDefault : m_sqlText));
    parts.rest = ReplaceOrderBy(parts.rest, expression, ordre == 20);
    // Sort column and direction are recorded here only for calculated columns, and SetSql is told
    // so through its second argument.
    if (c.calculated) {
        m_sortColumn = column;
        m_sortDescending = ordre == 20;
    }
    // When SetSql succeeds, the quick search is prepared again.
    if (SetSql(JoinSqlClauses(parts), c.calculated))
        PrepareRecherche(-2);
}

// ---- marks ----

void frmQELListe::Selectionne(bool redraw, bool unmarkOnly)
{
    // Only multi-select lists mark rows, and only when the cursor's row can be reached. A mark is
    // held by the row's bookmark.
    if (!m_multiSelect || !gotoPosition(absolutePosition()))
        return;
    QByteArray b;
    try {
        b = m_rcs->Bookmark();
    } catch (const vb::RuntimeError&) {
        return;
    }
    // When the mark table is full, toggle reports Full and the user is told the capacity.
    if (m_marks.toggle(b, unmarkOnly) == ListMarks::Toggle::Full)
        core::ShowMessage(QStringLiteral("!#Vous ne pouvez pas marquer plus de ")
                + QString::number(ListMarks::Capacity) + QStringLiteral(" lignes."),
            QStringLiteral("Marquage"));
    AffNbrMarques();
    if (redraw)
        AffPage();
}

int frmQELListe::DeselectionGlobale(bool redraw)
{
    // The value returned is the count of mark entries before clearing, minus one: 5 entries give
    // 4.
    const int previous = m_marks.entries() - 1;
    m_marks.clear(false);
    // m_selectAll is turned off along with the marks.
    m_selectAll = false;
    AffNbrMarques();
    if (redraw)
        AffPage();
    return previous;
}

long frmQELListe::NbrSelect() const
{
    // While the count still runs, -1 is passed instead of a total; afterwards, the rows counted.
    return m_marks.count(m_counter.counting() ? -1 : countedRows());
}

void frmQELListe::AffNbrMarques()
{
    lblMarques->setText(marksText());
    updateIcons();
}

QString frmQELListe::marksText() const
{
    if (m_marks.inverted() && m_counter.counting())
        return QStringLiteral("???");
    const long n = NbrSelect();
    // Zero marks show as an empty label.
    return n == 0 ? QString() : QString::number(n);
}

QString frmQELListe::totalText() const
{
    return lblAffTotal->text();
}
bool frmQELListe::refreshShown() const
{
    return btnRefresh->isVisible();
}

// Icon 0, the filter, always shows, with a tip that depends on whether a filter is active. Icon 1
// shows only with a filter, and icon 2 with any mark or in inverted mode. Icon 3, create, shows
// once the window is activated and has a create index.
void frmQELListe::updateIcons()
{
    BtnIco[0]->setVisible(true);
    BtnIco[0]->setToolTip(m_filter.isEmpty() ? QStringLiteral("Appliquer un filtre à la liste")
                                             : QStringLiteral("Modifier le filtre actuel de la liste"));
    BtnIco[1]->setVisible(!m_filter.isEmpty());
    BtnIco[2]->setVisible(m_marks.inverted() || m_marks.entries() > 0);
    BtnIco[3]->setVisible(m_activated && m_createIndex != 0);
}

// Finds a marked row's bookmark. Kind 0 gives the first and kind 1 the last. Otherwise it gives
// the next one (step 0 or more) or the previous one from the cursor. It returns empty when there
// is none.
QByteArray frmQELListe::GetSelection(int step, int kind)
{
    m_eof = m_bof = false;
    QByteArray found;
    if (!m_marks.inverted()) {
        QByteArray current;
        // The cursor's bookmark is needed only to step from it.
        if (kind != 0 && kind != 1 && gotoPosition(absolutePosition()))
            try {
                current = m_rcs->Bookmark();
            } catch (const vb::RuntimeError&) {
            }
        if (kind == 0)
            found = m_marks.first();
        else if (kind == 1)
            found = m_marks.last();
        else
            found = step >= 0 ? m_marks.next(current) : m_marks.previous(current);
    } else {
        // Every row but the exceptions: walk the rows themselves.
        long pos = kind == 0 ? 0 : kind == 1 ? lastPosition() : absolutePosition() + (step >= 0 ? 1 : -1);
        // The walk goes backwards for the last row or a negative step. Kind 1 starts at the last
        // row and walks down towards row 0. Rows are read one by one until isMarked accepts one.
        const int dir = (kind == 1 || (kind != 0 && step < 0)) ? -1 : 1;
        std::vector<Variant> values;
        QByteArray b;
        // The walk stops at the first row that cannot be read, or before row 0.
        while (pos >= 0 && readRow(pos, values, b)) {
            if (m_marks.isMarked(b)) {
                found = b;
                break;
            }
            pos += dir;
        }
    }
    // Whatever was read, the recordset goes back to the cursor's row.
    gotoPosition(absolutePosition());
    // An empty result sets EOF for forward searches, and BOF for the last row or backward
    // searches.
    if (found.isEmpty()) {
        if (step >= 0 && kind != 1)
            m_eof = true;
        else
            m_bof = true;
    }
    return found;
}

// ---- owners' moves and identity ----

std::vector<Variant> frmQELListe::currentKeys() const
{
    // Each key field is looked up by name. Failing that, it is a field whose source field and
    // source table match the key and the list's table, ignoring case; among several such fields,
    // the last one wins.
    std::vector<Variant> ids;
    for (const QString& key : m_keyFields) {
        int index = m_rcs->fieldIndex(key);
        if (index < 0)
            for (size_t i = 0; i < m_rcs->Fields().size(); ++i) {
                const dao::Field& f = m_rcs->Fields()[i];
                if (f.SourceField.compare(key, Qt::CaseInsensitive) == 0
                    && f.SourceTable.compare(m_table, Qt::CaseInsensitive) == 0)
                    index = int(i);
            }
        // A key the recordset lacks raises 3265, which ListedRowsSql takes to mean a view without
        // its keys.
        if (index < 0)
            throw vb::RuntimeError(3265, QStringLiteral("Élément non trouvé dans cette collection."));
        ids.push_back(m_rcs->value(index));
    }
    return ids;
}

std::vector<Variant> frmQELListe::GetIDs(bool showError)
{
    try {
        // The cursor's row must be reachable, or 3021 is raised. Any error gives an empty list and
        // is shown only when showError is set.
        if (!gotoPosition(absolutePosition()))
            throw vb::RuntimeError(3021, QStringLiteral("Aucun enregistrement en cours."));
        return currentKeys();
    } catch (const vb::RuntimeError& e) {
        if (showError)
            core::ShowMessage(QStringLiteral("!#") + e.description(), QStringLiteral("Erreur"));
    }
    return {};
}

Variant frmQELListe::GetID(bool showError)
{
    const std::vector<Variant> ids = GetIDs(showError);
    // Returns the first key value, or an empty Variant when there is none.
    return ids.empty() ? Variant() : ids.front();
}

Variant frmQELListe::MoveFirst()
{
    // With marks, or in inverted mode, owners walk the marked rows; otherwise they walk every row.
    m_eof = m_bof = false;
    if (m_marks.inverted() || m_marks.entries() > 0) {
        const QByteArray b = GetSelection(1, 0);
        if (b.isEmpty())
            return {};
        Positionne(0, 4, b);
        return GetID();
    }
    // An empty list sets both EOF and BOF and returns empty.
    if (!gotoPosition(0)) {
        m_eof = m_bof = true;
        return {};
    }
    Positionne(0, 0);
    return GetID();
}

Variant frmQELListe::MoveLast()
{
    m_eof = m_bof = false;
    if (m_marks.inverted() || m_marks.entries() > 0) {
        const QByteArray b = GetSelection(-1, 1);
        if (b.isEmpty())
            return {};
        Positionne(0, 4, b);
        return GetID();
    }
    // No last row sets both EOF and BOF and returns empty.
    if (lastPosition() < 0) {
        m_eof = m_bof = true;
        return {};
    }
    Positionne(0, 1);
    return GetID();
}

namespace {

// The rows joined by OR as a balanced tree: the parser refuses chains deeper than a few hundred
// terms, and a list holds up to 500 marks.
QString anyOf(const QStringList& rows, qsizetype from, qsizetype count)
{
    // Precondition: count is at least 1, and ListedRowsSql calls it only with rows. The range is
    // split in halves recursively, so four rows a, b, c and d give ((a OR b) OR (c OR d)).
    if (count == 1)
        return rows[from];
    const qsizetype half = count / 2;
    return QLatin1Char('(') + anyOf(rows, from, half) + QStringLiteral(" OR ") + anyOf(rows, from + half, count - half)
        + QLatin1Char(')');
}

} // namespace

QString frmQELListe::ListedRowsSql()
{
    // Without a recordset, without key fields, or with no mark and no inverted mode, the answer is
    // the list's own statement.
    if (!m_rcs || m_keyFields.empty() || (!m_marks.inverted() && m_marks.entries() == 0))
        return m_executedSql;
    // The table and key names must be quotable by JetQuote; otherwise the statement is returned
    // unchanged.
    const std::optional<QString> table = jet::JetQuote::name(m_table);
    if (!table)
        return m_executedSql;
    QStringList keys;
    for (const QString& key : m_keyFields) {
        const std::optional<QString> field = jet::JetQuote::name(key);
        if (!field)
            return m_executedSql;
        // Each key is written as the quoted table, a dot, then the quoted field.
        keys << *table + QLatin1Char('.') + *field;
    }
    // Each marked row (or exception) by its key, as read now.
    QStringList rows;
    // Each bookmark is visited to read its key values. A Null key is tested with Is Null and the
    // others with = and a quoted value. The tests are joined by AND.
    for (const QByteArray& b : m_marks.table()) {
        try {
            m_rcs->setBookmark(b);
            const std::vector<Variant> values = currentKeys();
            QStringList equal;
            for (size_t i = 0; i < values.size() && i < size_t(keys.size()); ++i)
                equal << keys[int(i)] + (values[i].isNull() ? QStringLiteral(" Is Null") : QStringLiteral(" = ") + jet::JetQuote::value(values[i]));
            rows << QLatin1Char('(') + equal.join(QStringLiteral(" AND ")) + QLatin1Char(')');
        } catch (const vb::RuntimeError& e) {
            // A view that does not select the keys cannot name its rows: all of them.
            if (e.number() == 3265) {
                gotoPosition(absolutePosition());
                return m_executedSql;
            }
        }
    }
    gotoPosition(absolutePosition());
    // Inverted mode with no readable exception means every row, so the statement stays as it is.
    if (m_marks.inverted() && rows.isEmpty())
        return m_executedSql;
    // With no marked row readable, the always-false 1 = 0 makes the statement select nothing.
    const QString marked = rows.isEmpty() ? QStringLiteral("1 = 0") : anyOf(rows, 0, rows.size());
    SqlClauses parts = SplitSqlClauses(m_executedSql);
    // A statement with no SELECT to split is returned as it is.
    if (!parts.hasSelect)
        return m_executedSql;
    // Inverted mode wraps the OR tree in NOT. An existing WHERE is kept and joined by AND: WHERE a
    // with keys 1 and 2 gives (a) AND (((k = 1) OR (k = 2))).
    const QString condition = (m_marks.inverted() ? QStringLiteral("NOT (") : QStringLiteral("(")) + marked + QLatin1Char(')');
    parts.where = parts.where.isEmpty() ? condition : QLatin1Char('(') + parts.where + QStringLiteral(") AND ") + condition;
    return JoinSqlClauses(parts);
}

void frmQELListe::forEachListedRow(const std::function<void(dao::Recordset&)>& visit)
{
    if (!m_rcs)
        return;
    // Read once each: a row gone meanwhile throws where its fields are read, not where it is reached.
    auto visitLive = [&] {
        try {
            for (size_t i = 0; i < m_rcs->Fields().size(); ++i)
                m_rcs->value(int(i));
        } catch (const vb::RuntimeError&) {
            return;
        }
        visit(*m_rcs);
    };
    // Plain marks visit the marked bookmarks in the table's order, skipping any bookmark that no
    // longer resolves.
    if (!m_marks.inverted() && m_marks.entries() > 0) {
        // A copy of the mark table is walked, so a visit that changes the marks does not disturb
        // the loop.
        const std::vector<QByteArray> marked = m_marks.table();
        for (const QByteArray& b : marked) {
            try {
                m_rcs->setBookmark(b);
            } catch (const vb::RuntimeError&) {
                continue;
            }
            visitLive();
        }
    } else {
        // Otherwise every row is visited from 0 until one cannot be reached. In inverted mode,
        // only the rows isMarked accepts.
        const bool exceptions = m_marks.inverted();
        for (long pos = 0; gotoPosition(pos); ++pos) {
            if (exceptions) {
                QByteArray b;
                try {
                    b = m_rcs->Bookmark();
                } catch (const vb::RuntimeError&) {
                    continue;
                }
                if (!m_marks.isMarked(b))
                    continue;
            }
            visitLive();
        }
    }
    gotoPosition(absolutePosition());
}

Variant frmQELListe::MoveNext()
{
    m_eof = m_bof = false;
    if (m_marks.inverted() || m_marks.entries() > 0) {
        const QByteArray b = GetSelection(1);
        if (b.isEmpty())
            return {};
        Positionne(0, 4, b);
        return GetID();
    }
    // Moves one row at a time until a row has a non-empty identity, so rows whose keys cannot be
    // read are passed over. Each step moves the cursor as well.
    for (long pos = absolutePosition() + 1; gotoPosition(pos); ++pos) {
        Positionne(pos, 2);
        const Variant id = GetID();
        if (!id.isEmpty())
            return id;
    }
    // Past the last row, EOF is set and the recordset returns to the cursor's row.
    m_eof = true;
    gotoPosition(absolutePosition());
    return {};
}

Variant frmQELListe::MovePrevious()
{
    m_eof = m_bof = false;
    if (m_marks.inverted() || m_marks.entries() > 0) {
        const QByteArray b = GetSelection(-1);
        if (b.isEmpty())
            return {};
        Positionne(0, 4, b);
        return GetID();
    }
    // Walks back row by row down to row 0; BOF is set when no earlier row has an identity.
    for (long pos = absolutePosition() - 1; pos >= 0 && gotoPosition(pos); --pos) {
        Positionne(pos, 2);
        const Variant id = GetID();
        if (!id.isEmpty())
            return id;
    }
    m_bof = true;
    gotoPosition(absolutePosition());
    return {};
}

int frmQELListe::Delete()
{
    // Returns 3021 when there is no current row; otherwise the run-time error number, or 0 on
    // success.
    if (!m_rcs || !gotoPosition(absolutePosition()))
        return 3021;
    QByteArray b;
    try {
        b = m_rcs->Bookmark();
    } catch (const vb::RuntimeError& e) {
        return e.number();
    }
    // Whether to follow on to the next mark is decided before the mark goes. In inverted mode the
    // row's state does not count as a mark.
    const bool wasMarked = !m_marks.inverted() && m_marks.isMarked(b);
    // A marked row leaves the mark table before the delete.
    if (m_marks.isMarked(b))
        m_marks.toggle(b, true);
    // The program's writes to the table before the delete, compared with the count after it.
    const qint64 writesBefore = tableWrites();
    try {
        m_rcs->Delete();
    } catch (const vb::RuntimeError& e) {
        return e.number();
    }
    // The counter is told through lowerTableCount once the delete has succeeded.
    m_counter.lowerTableCount();
    // The row is gone from the list already: only writes of others make it read its rows again.
    if (m_writesRead == writesBefore)
        m_writesRead = tableWrites();
    // After a marked row, the cursor goes to the next mark. Otherwise Positionne moves one row on
    // from the cursor's position.
    const QByteArray nextMarked = wasMarked ? m_marks.next(b) : QByteArray();
    if (!nextMarked.isEmpty())
        Positionne(0, 4, nextMarked);
    else
        Positionne(1);
    AffNbrMarques();
    return 0;
}

int frmQELListe::DeleteSelect()
{
    if (!m_rcs)
        return 0;
    // Returns the number of the last error met, or 0 when every delete succeeded.
    int last = 0;
    dao::Workspace& ws = m_db->workspace();
    // The display is suspended for the whole run, so AffPosition does not report each row change
    // to the owner.
    SynchroAff(false);
    try {
        // All the deletes share one transaction. A thrown error rolls every one back; error
        // numbers returned by Delete do not.
        ws.BeginTrans();
        // Always takes the first remaining mark, since each Delete, or the failure branch, removes
        // that row's mark.
        for (QByteArray b = GetSelection(1, 0); !b.isEmpty(); b = GetSelection(1, 0)) {
            Positionne(0, 4, b);
            const int err = Delete();
            if (err != 0) {
                last = err;
                // The row stays marked: leave it, or the loop would not end.
                if (m_marks.isMarked(b))
                    m_marks.toggle(b, true);
            }
        }
        ws.CommitTrans();
    } catch (const vb::RuntimeError& e) {
        last = e.number();
        try {
            ws.Rollback();
        } catch (const vb::RuntimeError&) {
        }
    }
    // Resuming compares the program's writes with those at suspension, and either redraws the page
    // or reads the rows again.
    SynchroAff(true);
    AffNbrMarques();
    return last;
}

void frmQELListe::SynchroAff(bool on)
{
    if (!on) {
        // The writes are recorded at the first suspension only, so a nested suspension measures
        // from the outer one. Without a database, -1 forces a reading on resume.
        if (!m_suspended)
            m_suspendedChanges = m_db ? tableWrites() : -1;
        m_suspended = true;
        // The cursor row's bookmark is kept, to find that row again after the rows change.
        m_suspendedBookmark.clear();
        if (gotoPosition(absolutePosition()))
            try {
                m_suspendedBookmark = m_rcs->Bookmark();
            } catch (const vb::RuntimeError&) {
            }
        return;
    }
    // Resuming when not suspended does nothing.
    if (!m_suspended)
        return;
    m_suspended = false;
    // The cursor follows its row when the row is still on the page; otherwise it keeps its line.
    if (!m_suspendedBookmark.isEmpty())
        try {
            m_rcs->setBookmark(m_suspendedBookmark);
            const long pos = m_rcs->AbsolutePosition();
            if (pos >= m_top && pos < m_top + m_rowsPerPage)
                m_cursorLine = int(pos - m_top);
        } catch (const vb::RuntimeError&) {
        }
    // Only a write of the program to the list's table has the rows read again, which ends the
    // marks; a reading (an export, a print, which writes its own report set) redraws the page.
    if (m_db && m_suspendedChanges >= 0 && tableWrites() == m_suspendedChanges)
        drawWholePage();
    else
        MajListe();
    // When the cursor's row cannot be reached any more, the list moves to the last row.
    if (!gotoPosition(absolutePosition()))
        Positionne(0, 1);
}

// ---- totals ----

void frmQELListe::setTotalsShown(bool shown)
{
    m_totalsShown = shown;
    BtnStat->setChecked(shown);
    if (shown)
        CalculTotaux();
    AffPage();
}

void frmQELListe::CalculTotaux()
{
    QStringList expressions;
    std::vector<size_t> columns;
    // Only totalisable columns are totalled, in column order. m_totals is indexed by column and
    // stays empty where nothing is totalled.
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].totalisable) {
            expressions << m_columns[c].expression;
            columns.push_back(c);
        }
    m_totals.assign(m_columns.size(), Variant());
    // With no totalisable column, totals are turned off and the button is unchecked.
    if (expressions.isEmpty()) {
        core::ShowMessage(QStringLiteral("i#Aucune colonne n'est marquée à totaliser."),
            QStringLiteral("Calcul des totaux"));
        m_totalsShown = false;
        BtnStat->setChecked(false);
        return;
    }
    try {
        // One read-only query built by TotalsSql from the list's clauses yields the totals, its
        // fields in the order of the expressions.
        auto rs = m_db->OpenReadOnlyQuery(TotalsSql(m_parts, expressions));
        // An empty result leaves every total empty. An error shows its message, and the totals
        // read before it stay.
        if (!rs->isEOF())
            for (size_t i = 0; i < columns.size(); ++i)
                m_totals[columns[i]] = rs->value(int(i));
    } catch (const vb::RuntimeError& e) {
        core::ShowMessage(QStringLiteral("!#") + e.description(), QStringLiteral("Calcul des totaux"));
    }
}

} // namespace fo::lists
