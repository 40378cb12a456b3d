// The grid's window part: drawing, forwarding of focus, keys, mouse and scroll bar, its small windows.
#include "grid/ui/ScrollWidget.h"

#include "core/errors/ReportError.h"
#include "core/ui/WindowHost.h"
#include "core/ui/frmInput.h"
#include "grid/ScrollHost.h"
#include "grid/ui/FrmListeChampsScroll.h"
#include "grid/ui/FrmScrollParam.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/RuntimeError.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace fo::grid {

namespace {

// Reads the colour with the low byte first: bits 0–7 are red, 8–15 green and 16–23 blue, and
// higher bits are dropped. For example, 0x102030 gives red 0x30, green 0x20, blue 0x10.
QColor rgb(long colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// Converts between pixel sizes and the twips exchanged by hostGeometry and applyHostGeometry. An
// 800-pixel width is 12000 twips, and 12000/15 gives 800 back.
constexpr int TwipsPerPixel = 15;
const QColor darkGrey(128, 128, 128);
const QColor lightGrey(192, 192, 192);

} // namespace

// Attaches the Scroll to this widget as its input, its view and its dialog provider. The event
// filter on the field turns navigation keys into Scroll moves. The field's deplacement signal
// reaches the Scroll through guarded, so a grid error is reported rather than thrown into Qt's
// signal dispatch.
ScrollWidget::ScrollWidget(QWidget* parent)
    : QWidget(parent)
    , m_field(new fo::forms::StdSais(this))
    , m_bar(new QScrollBar(Qt::Vertical, this))
    , m_input(m_field)
    , m_titleFont(font())
{
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    m_field->setArrowsMoveFocus(false);
    m_field->installEventFilter(this);
    // The bar starts at 1..1 because its value is used directly as a grid line number in
    // onScrollBarChanged.
    m_bar->setMinimum(1);
    m_bar->setMaximum(1);
    m_scroll.setInput(&m_input);
    m_scroll.setView(this);
    m_scroll.setDialogs(this);
    m_scroll.setHasScrollBar(true);
    connect(m_field, &fo::forms::StdSais::deplacement, this,
        [this](int code) { guarded([this, code] { m_scroll.Deplacement(code); }); });
    connect(m_field, &fo::forms::StdSais::gotFocus, this, &ScrollWidget::onInputGotFocus);
    connect(m_field, &fo::forms::StdSais::lostFocus, this, &ScrollWidget::onInputLostFocus);
    connect(m_bar, &QScrollBar::valueChanged, this, &ScrollWidget::onScrollBarChanged);
}

ScrollWidget::~ScrollWidget()
{
    // The arrangement is saved while the window can still be measured; errors are ignored.
    try {
        m_scroll.StockerParametrage(false);
    } catch (...) {
    }
    // Turned off right after the explicit save above, so the arrangement is stored here while the
    // widget's sizes still exist.
    m_scroll.setSaveLayoutOnDestroy(false);
    if (QWidget* g = QWidget::mouseGrabber(); g == this || (g && g == m_header))
        g->releaseMouse();
    // The header picture draws through this widget: it goes with it.
    delete m_header;
    // The field dies after this part of the widget: it must not call back into it.
    m_field->removeEventFilter(this);
    m_field->disconnect(this);
    m_bar->disconnect(this);
    // m_scroll is a member destroyed only after this body ends, so its pointers to this widget,
    // its input and its dialogs are cleared first.
    m_scroll.setView(nullptr);
    m_scroll.setInput(nullptr);
    m_scroll.setDialogs(nullptr);
}

// Runs the action and catches only fo::vb::RuntimeError, reporting it under "Scroll"; any other
// exception passes through. Most calls into the Scroll from Qt events and signals go through here.
template <typename F> void ScrollWidget::guarded(F action)
{
    try {
        action();
    } catch (const fo::vb::RuntimeError& e) {
        fo::core::ReportError(e, QStringLiteral("Scroll"));
    }
}

// The button starts enabled only when the current complement list is non-empty.
// enableComplementButton updates it later.
void ScrollWidget::setComplementButton(QAbstractButton* button)
{
    m_complementButton = button;
    if (button)
        button->setEnabled(!m_scroll.currentComplementList().isEmpty());
}

// Each argument that is empty or negative leaves its attribute as it was. For the three flags, 0
// turns the style off and a positive value turns it on: titreGras -1 keeps bold, 0 clears it and 1
// sets it.
void ScrollWidget::AttributsTitre(const QString& nomFonte, int tailleTitre, long couleurTitre,
    int titreItalique, int titreGras, int titreSouligne)
{
    if (!nomFonte.isEmpty())
        m_titleFont.setFamily(nomFonte);
    if (tailleTitre > 0)
        m_titleFont.setPointSize(tailleTitre);
    if (couleurTitre >= 0)
        m_titleColour = rgb(couleurTitre);
    if (titreItalique >= 0)
        m_titleFont.setItalic(titreItalique != 0);
    if (titreGras >= 0)
        m_titleFont.setBold(titreGras != 0);
    if (titreSouligne >= 0)
        m_titleFont.setUnderline(titreSouligne != 0);
    update();
}

void ScrollWidget::setBackColor(long colour)
{
    m_back = rgb(colour);
    update();
}

void ScrollWidget::setForeColor(long colour)
{
    m_fore = rgb(colour);
    update();
}

// Any cell, line or full redraw repaints the whole widget; the arguments are not used.
void ScrollWidget::redrawCell(int, int)
{
    update();
}
void ScrollWidget::redrawLine(int)
{
    update();
}
void ScrollWidget::redrawAll()
{
    update();
}

void ScrollWidget::showHighlight(bool shown)
{
    m_highlight = shown;
    update();
}

// m_barReacts is false while the range and value are set, so the valueChanged signals these calls
// emit do not come back as a Deplacement. The page step is the number of visible lines, at least
// 1.
void ScrollWidget::updateScrollBar(int maximum, int value)
{
    m_barReacts = false;
    m_bar->setMaximum(maximum);
    m_bar->setValue(value);
    m_bar->setPageStep(std::max(m_scroll.NbLigne(), 1));
    m_barReacts = true;
}

void ScrollWidget::beep()
{
    QApplication::beep();
}

void ScrollWidget::enableComplementButton(bool enabled)
{
    if (m_complementButton)
        m_complementButton->setEnabled(enabled);
}

// Walks up from the parent to the nearest widget that is a window or a hostFrame. Returns nullptr
// if there is none.
QWidget* ScrollWidget::hostForm() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (w->isWindow() || core::hostFrame(w))
            return w;
    return nullptr;
}

// Returns false and leaves the outputs untouched when there is no host. Sizes are returned in
// twips; pictureTop is in pixels, relative to the host.
bool ScrollWidget::hostGeometry(int& windowHeight, int& windowWidth, int& pictureTop) const
{
    const QWidget* host = hostForm();
    if (!host)
        return false;
    windowHeight = host->height() * TwipsPerPixel;
    windowWidth = host->width() * TwipsPerPixel;
    pictureTop = mapTo(host, QPoint(0, 0)).y();
    return true;
}

// The window sizes arrive in twips, and the host is resized only when both are positive. For
// example, 9000 by 12000 gives 800 wide by 600 high.
void ScrollWidget::applyHostGeometry(
    int windowHeight, int windowWidth, int pictureHeight, int pictureWidth, int pictureTop)
{
    QWidget* host = hostForm();
    if (host && windowHeight > 0 && windowWidth > 0)
        host->resize(windowWidth / TwipsPerPixel, windowHeight / TwipsPerPixel);
    // A grid placed by a layout follows the window; one placed by hand takes the stored size.
    if (parentWidget() && !parentWidget()->layout() && pictureHeight > 0 && pictureWidth > 0) {
        resize(pictureWidth, pictureHeight);
        if (pictureTop > 0)
            move(x(), pictureTop);
    }
}

bool ScrollWidget::hostMinimisedOrMaximised() const
{
    QWidget* host = hostForm();
    const QWidget* outer = host ? core::outerWindow(host) : nullptr;
    return outer && (outer->isMinimized() || outer->isMaximized());
}

// The 16-pixel bar sits on the right edge, below any header drawn inside this widget. While the
// outer window is minimised, the rest is skipped. Before FinParam, while hidden, or while no
// picture width is known, only the size is recorded. Otherwise Resize runs, and the field is
// placed again if Resize returns true.
void ScrollWidget::resizeEvent(QResizeEvent*)
{
    m_bar->setGeometry(width() - 16, m_scroll.headerInPicture() + 2, 16,
        std::max(height() - m_scroll.headerInPicture() - 2, 0));
    if (m_header)
        m_header->setFixedHeight(std::max(m_scroll.HauteurTitre(), 1));
    if (QWidget* host = hostForm(); host && core::outerWindow(host)->isMinimized())
        return;
    if (!m_scroll.finParamDone() || !isVisible() || m_scroll.pictureWidth() <= 0) {
        m_scroll.setPictureSize(width(), height());
        return;
    }
    guarded([this] {
        if (m_scroll.Resize(width(), height()))
            m_scroll.replaceInput();
    });
}

// Lines past CurMaxLigne stay blank. With FormatCol, the column is reformatted for this line
// before drawing, which is why paintEvent restores the current line afterwards. A picture column
// cuts m_strip into NbreRessource equal slices and takes the 1-based image: a 64-pixel strip with
// 4 resources gives w 16, and image 3 starts at x 32. Host-drawn columns pass the cell's corners
// to DessineRessource.
void ScrollWidget::drawCell(QPainter& p, int line, int position, const QRect& cell)
{
    Colonne* c = m_scroll.Col(position);
    if (!c || line > m_scroll.CurMaxLigne())
        return;
    if (m_scroll.hasStyle(gridstyle::FormatCol))
        m_scroll.formatCellForDrawing(line, *c);
    if (c->isPicture()) {
        const int image = c->Ressource(m_scroll.DonneeL(line, c->Identifiant).toString());
        if (image > 0 && !m_strip.isNull() && c->NbreRessource() > 0) {
            const int w = m_strip.width() / c->NbreRessource();
            const QRect source((image - 1) * w, 0, w, m_strip.height());
            const QRect target(
                cell.center().x() - w / 2, cell.top(), w, std::min(m_strip.height(), cell.height()));
            p.drawPixmap(target, m_strip, source);
        }
        return;
    }
    if (c->Style & colstyle::DrawnByHost) {
        if (ScrollHost* host = m_scroll.host()) {
            host->DessineRessource(m_scroll.NomScroll(), &p, c->Identifiant,
                m_scroll.DonneeL(line, c->Identifiant), cell.left(), cell.top(), cell.right(), cell.bottom());
        }
        return;
    }
    const int align = Qt::AlignVCenter | Qt::TextSingleLine
        | (c->Cadrage == alignment::Right ? Qt::AlignRight : Qt::AlignLeft);
    p.setPen(c->CouleurTexte >= 0 ? rgb(c->CouleurTexte) : m_fore);
    QFont cellFont = font();
    cellFont.setBold(c->TexteGras);
    p.setFont(cellFont);
    // A text wider than its cell shows that it goes on: a cut amount or bank detail would read
    // as another one.
    QRect shown = cell;
    // Text stops 3 pixels short of the 16-pixel scroll bar: in a 500-pixel widget, the right edge
    // is at most 481.
    shown.setRight(std::min(shown.right(), width() - 16 - 3));
    p.drawText(shown, align,
        p.fontMetrics().elidedText(m_scroll.TexteCellule(line, position), Qt::ElideRight, std::max(shown.width(), 0)));
}

// Draws the column headers and the corner box either on this widget or on the header picture,
// whose own width is passed in. Each header is raised with white top and left edges and dark grey
// bottom and right edges. Hidden columns have a null rect and are skipped. The long title is used
// when it fits, otherwise the short one, elided if still too wide.
void ScrollWidget::paintHeader(QPainter& p, int surfaceWidth)
{
    const int header = m_scroll.HauteurTitre();
    // The header cells, raised, with their titles.
    for (int pos = 1; pos <= m_scroll.NbCol(); ++pos) {
        const Colonne* c = m_scroll.Col(pos);
        const QRect cellHeader = m_scroll.headerRect(pos);
        if (cellHeader.isNull())
            continue;
        p.fillRect(cellHeader, lightGrey);
        p.setPen(Qt::white);
        p.drawLine(cellHeader.topLeft(), cellHeader.topRight());
        p.drawLine(cellHeader.topLeft(), cellHeader.bottomLeft());
        p.setPen(darkGrey);
        p.drawLine(cellHeader.bottomLeft(), cellHeader.bottomRight());
        p.drawLine(cellHeader.topRight(), cellHeader.bottomRight());
        p.setFont(m_titleFont);
        p.setPen(m_titleColour);
        const int align = Qt::AlignVCenter | Qt::TextSingleLine
            | (c->Cadrage == alignment::Right ? Qt::AlignRight : Qt::AlignLeft);
        // A header passing under the corner box shows only what is left of it in sight.
        QRect titleRect = cellHeader.adjusted(3, 0, -3, 0);
        titleRect.setRight(std::min(titleRect.right(), surfaceWidth - 16 - 4));
        const QString title = p.fontMetrics().horizontalAdvance(c->TitreLong) > titleRect.width()
            ? c->TitreCourt
            : c->TitreLong;
        p.drawText(titleRect, align, p.fontMetrics().elidedText(title, Qt::ElideRight, qMax(0, titleRect.width())));
    }
    // The corner box above the scroll bar.
    const QRect corner(surfaceWidth - 16, 0, 16, header);
    p.fillRect(corner, lightGrey);
    p.setPen(Qt::white);
    p.drawLine(corner.topLeft(), corner.topRight());
    p.setPen(darkGrey);
    p.drawLine(corner.bottomLeft(), corner.bottomRight());
    p.setFont(font());
}

// Creates the header picture once, and later calls return the same one. Setting PictureHeader
// stops paintEvent and the mouse handlers from treating the top strip of this widget as the
// header. It is parented to the given widget, so the destructor deletes it explicitly.
QWidget* ScrollWidget::createPictureHeader(QWidget* parent)
{
    if (!m_header) {
        m_header = new HeaderPicture(*this, parent);
        m_header->setObjectName(QStringLiteral("PictureHeader"));
        m_scroll.setPictureHeader(true);
    }
    return m_header;
}

// The background is always filled. Nothing else is drawn until MajEcran is set and FinParam has
// run. The resize marker and the drag ghost are drawn outside guarded, so they still appear if the
// grid part throws.
void ScrollWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_back);
    if (!m_scroll.MajEcran || !m_scroll.finParamDone())
        return;
    guarded([this, &p] {
        const int first = m_scroll.firstVisible();
        // For example, first 5, 10 visible lines and Maxligne 12 give min(14, 12) = 12.
        const int lastVisible = std::min(first + std::max(m_scroll.NbLigne(), 1) - 1, m_scroll.Maxligne());
        const int usable = width() - 16;
        // Column backgrounds and separators, then the header row unless it has its own picture.
        const int top = m_scroll.headerInPicture();
        for (int pos = 1; pos <= m_scroll.NbCol(); ++pos) {
            const Colonne* c = m_scroll.Col(pos);
            const QRect cellHeader = m_scroll.headerRect(pos);
            if (cellHeader.isNull())
                continue;
            // Only columns with both a nonzero CouleurInv and a nonzero Style get a background
            // fill.
            if (c->CouleurInv != 0 && c->Style != 0)
                p.fillRect(QRect(cellHeader.left(), top + 2, cellHeader.width(), height() - top - 2),
                    rgb(c->CouleurInv));
            p.setPen(darkGrey);
            p.drawLine(cellHeader.right(), top, cellHeader.right(), height());
        }
        if (!m_scroll.PictureHeader())
            paintHeader(p, width());
        p.setFont(font());
        for (int line = first; line <= lastVisible; ++line) {
            if (line <= m_scroll.CurMaxLigne())
                m_scroll.formatLineForDrawing(line);
            for (int pos = 1; pos <= m_scroll.NbCol(); ++pos) {
                const QRect cell = m_scroll.cellTextRect(line - first + 1, pos);
                if (!cell.isNull())
                    drawCell(p, line, pos, cell);
            }
        }
        const int cur = m_scroll.Curlig();
        // Drawing other lines changed the columns for them: the current line's formats come
        // back, as the field stores its value with them.
        if (cur >= 1 && cur <= m_scroll.CurMaxLigne() && lastVisible >= first) {
            m_scroll.formatLineForDrawing(cur);
            if (m_scroll.hasStyle(gridstyle::FormatCol)) {
                for (int pos = 1; pos <= m_scroll.NbCol(); ++pos)
                    m_scroll.formatCellForDrawing(cur, *m_scroll.Col(pos));
            }
        }
        if (cur < first || cur > lastVisible)
            return;
        const Colonne* c = m_scroll.Col(m_scroll.curColPosition());
        if (m_scroll.isEditing() && c && c->isPicture() && c->isEditable()
            && !m_scroll.ModePlacementInitial()) {
            // StyleCaret 0 draws a solid line. Any other value is shifted by one into
            // Qt::PenStyle, so 1 becomes 2 (Qt::DashLine) and 2 becomes Qt::DotLine.
            QPen pen(rgb(m_scroll.CouleurCaret));
            pen.setStyle(m_scroll.StyleCaret == 0 ? Qt::SolidLine
                                                  : static_cast<Qt::PenStyle>(m_scroll.StyleCaret + 1));
            p.setPen(pen);
            p.drawRect(m_scroll.inputBox(cur - first + 1, m_scroll.curColPosition()).adjusted(0, 0, -1, -1));
        }
        if (m_highlight && !m_scroll.isEditing()) {
            const QRect box = m_scroll.inputBox(cur - first + 1, std::max(m_scroll.curColPosition(), 1));
            // The XOR raster op mixes CouleurInverse with the pixels already drawn, so the text
            // stays readable under the band. The normal mode is restored straight after.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.fillRect(QRect(0, box.top(), usable, box.height()), rgb(m_scroll.CouleurInverse()));
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    });
    // m_markerX is 0 or more only while a column border is being dragged. The dotted line shows
    // where the border would go.
    if (m_markerX >= 0) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawLine(m_markerX, 0, m_markerX, height());
    }
    // The ghost has the dragged column's width and is centred on the pointer, using 20 if the
    // column no longer exists.
    if (m_dragging && m_dragX >= 0) {
        const Colonne* c = m_scroll.Col(m_pressColumn);
        const int w = c ? c->Largeur : 20;
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(QRect(m_dragX - w / 2, 0, w, height()), QColor(255, 255, 255));
    }
}

// For the input method's cursor rectangle, returns the current line's band across the whole width,
// or an empty rect when that line is scrolled out of view.
QVariant ScrollWidget::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query != Qt::ImCursorRectangle)
        return QWidget::inputMethodQuery(query);
    const Scroll& grid = m_scroll;
    const int first = grid.firstVisible();
    const int cur = grid.Curlig();
    if (cur < first || cur > first + std::max(grid.NbLigne(), 1) - 1)
        return QRect();
    const QRect box = grid.inputBox(cur - first + 1, std::max(grid.curColPosition(), 1));
    return QRect(0, box.top(), width(), box.height());
}

// Used after a sort, a resize or a column move. The field takes focus again only while editing.
void ScrollWidget::placeInputAgain()
{
    m_scroll.replaceInput();
    if (m_scroll.isEditing())
        m_field->setFocus(Qt::MouseFocusReason);
}

// The top strip counts as header only when there is no separate header picture and y is within the
// header height.
void ScrollWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    mousePress(event, at, !m_scroll.PictureHeader() && at.y() < m_scroll.HauteurTitre());
}

// Shared with HeaderPicture, which always passes onHeader true. Any other button opens the header
// menu over a column, or gives focus back to the field. A left press on a border starts a resize.
// On a column, it sorts at once when both sort flags are set; otherwise it is recorded so
// mouseMove can turn it into a drag. On a data cell, it moves there. With SimpleClick on a picture
// column, the host may redirect the click, and an empty target cancels it.
void ScrollWidget::mousePress(QMouseEvent* event, QPoint at, bool onHeader)
{
    m_pressedOnHeaderPicture = onHeader && m_header;
    const int pos = m_scroll.columnAt(at.x());
    m_scroll.NumColSurvol = pos;
    if (event->button() != Qt::LeftButton) {
        if (onHeader && pos > 0)
            guarded([this, pos] { m_scroll.HeaderMenu(pos); });
        else if (m_scroll.isEditing())
            m_field->setFocus(Qt::MouseFocusReason);
        return;
    }
    if (m_dragging) {
        finishDrag(at.x());
        return;
    }
    if (onHeader) {
        const int border = m_scroll.borderAt(at.x());
        if (border > 0) {
            m_scroll.CurMode = OverBorder;
            m_resizeColumn = border;
            m_markerX = at.x();
            m_input.moveOutOfSight();
            // Grabbing the mouse keeps move and release events coming while the pointer leaves the
            // header. grabber() picks the header picture when the press started there.
            grabber()->grabMouse(Qt::SplitHCursor);
            update();
            return;
        }
        if (pos == 0)
            return;
        if (m_scroll.hasStyle(gridstyle::SortAtOnce) && m_scroll.hasStyle(gridstyle::HeaderSort)) {
            // Shift sorts with ordre 1, any other press with 0.
            const int ordre = (event->modifiers() & Qt::ShiftModifier) ? 1 : 0;
            guarded([this, ordre] { m_scroll.Deplacement(movement::Sort, std::nullopt, {}, ordre); });
            placeInputAgain();
            return;
        }
        m_scroll.CurMode = OverHeader;
        m_pressColumn = pos;
        m_pressX = at.x();
        m_pressedOnHeader = true;
        return;
    }
    const int line = m_scroll.lineAt(at.y());
    if (line < 1 || line > m_scroll.CurMaxLigne() || pos == 0)
        return;
    guarded([this, line, pos] {
        QString target = m_scroll.GetIdentifiant(pos);
        const Colonne* c = m_scroll.Col(pos);
        if (m_scroll.hasStyle(gridstyle::SimpleClick) && c && c->isPicture() && m_scroll.host()) {
            target = m_scroll.host()->SimpleClick(m_scroll.NomScroll(), c->Identifiant, line);
            if (target.isEmpty())
                return;
        }
        m_scroll.setCause(cause::Mouse);
        m_scroll.Deplacement(0, line, target);
        if (m_scroll.isEditing())
            m_field->setFocus(Qt::MouseFocusReason);
        else if (!m_scroll.DansScroll())
            m_scroll.GotFocus();
    });
}

void ScrollWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    mouseMove(event, at, !m_scroll.PictureHeader() && at.y() < m_scroll.HauteurTitre());
}

// During a resize, the marker is kept at least 19 pixels right of the column's left edge and 19
// left of the next shown column's right edge. For example, with 100 and 400 it stays within
// 119..381. A header press becomes a drag after 10 pixels of horizontal travel, only if the column
// can move and Validate accepts the current entry. m_pressedOnHeader is cleared either way, so a
// refused drag waits for the next press.
void ScrollWidget::mouseMove(QMouseEvent* event, QPoint at, bool onHeader)
{
    if (m_resizeColumn > 0) {
        const QRect left = m_scroll.headerRect(m_resizeColumn);
        int next = m_resizeColumn + 1;
        while (next <= m_scroll.NbCol() && m_scroll.headerRect(next).isNull())
            ++next;
        const QRect right = m_scroll.headerRect(next);
        m_markerX = std::clamp(at.x(), left.left() + 19, std::max(right.right() - 19, left.left() + 19));
        update();
        return;
    }
    if (m_dragging) {
        m_dragX = at.x();
        const int over = m_scroll.columnAt(at.x());
        m_scroll.CurMode = over == m_pressColumn ? DragOwn : DragOther;
        update();
        return;
    }
    if (event->buttons() & Qt::LeftButton) {
        if (m_pressedOnHeader && std::abs(at.x() - m_pressX) >= 10 && m_scroll.canMoveColumn(m_pressColumn)) {
            bool accepted = false;
            guarded([this, &accepted] { accepted = m_scroll.Deplacement(movement::Validate); });
            if (accepted) {
                m_input.moveOutOfSight();
                m_dragging = true;
                m_dragX = at.x();
                grabber()->grabMouse(Qt::ClosedHandCursor);
            }
            m_pressedOnHeader = false;
        }
        return;
    }
    m_scroll.NumColSurvol = m_scroll.columnAt(at.x());
    if (onHeader && m_scroll.borderAt(at.x()) > 0) {
        m_scroll.CurMode = OverBorder;
        surfaceSetCursor(onHeader, Qt::SplitHCursor);
    } else if (onHeader) {
        m_scroll.CurMode = OverHeader;
        if (m_scroll.hasStyle(gridstyle::HeaderSort))
            surfaceSetCursor(onHeader,
                (event->modifiers() & Qt::ShiftModifier) ? Qt::UpArrowCursor : Qt::PointingHandCursor);
        else
            surfaceSetCursor(onHeader, Qt::ArrowCursor);
    } else {
        m_scroll.CurMode = 0;
        unsetCursor();
    }
}

// The new width is the release x minus the column's left edge, at least 19, and the next shown
// column gives up the difference, also at least 19. For example, left edge 100, old width 150 and
// release at 300 give 200, so delta is 50 and a 120 next column becomes 70. With no next column, 0
// is passed.
void ScrollWidget::finishResize(int x)
{
    const int position = m_resizeColumn;
    m_resizeColumn = 0;
    m_markerX = -1;
    if (QWidget* g = QWidget::mouseGrabber(); g == this || (g && g == m_header))
        g->releaseMouse();
    const QRect left = m_scroll.headerRect(position);
    int next = position + 1;
    while (next <= m_scroll.NbCol() && m_scroll.headerRect(next).isNull())
        ++next;
    const Colonne* nextColumn = m_scroll.Col(next);
    const int newWidth = std::max(x - left.left(), 19);
    const int delta = newWidth - m_scroll.Col(position)->Largeur;
    const int nextWidth = nextColumn ? std::max(nextColumn->Largeur - delta, 19) : 0;
    guarded([this, position, newWidth, nextWidth] { m_scroll.ResizeColumns(position, newWidth, nextWidth); });
    placeInputAgain();
}

// The columns move only when the drop lands on a different column. A drop where columnAt returns 0
// just ends the drag.
void ScrollWidget::finishDrag(int x)
{
    m_dragging = false;
    m_dragX = -1;
    if (QWidget* g = QWidget::mouseGrabber(); g == this || (g && g == m_header))
        g->releaseMouse();
    const int onto = m_scroll.columnAt(x);
    if (onto > 0 && onto != m_pressColumn)
        guarded([this, onto] { m_scroll.MoveColumn(m_pressColumn, onto); });
    m_scroll.CurMode = 0;
    update();
    placeInputAgain();
}

void ScrollWidget::mouseReleaseEvent(QMouseEvent* event)
{
    mouseRelease(event, event->position().toPoint());
}

void ScrollWidget::mouseRelease(QMouseEvent* event, QPoint at)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_resizeColumn > 0) {
        // The clamped marker position is used rather than the raw release x, so the 19-pixel
        // limits from mouseMove hold.
        finishResize(m_markerX >= 0 ? m_markerX : at.x());
        return;
    }
    if (m_dragging) {
        finishDrag(at.x());
        return;
    }
    if (m_pressedOnHeader) {
        m_pressedOnHeader = false;
        // Without SortAtOnce, a header click sorts on release, which reaches here only if the
        // press did not become a drag.
        if (m_scroll.hasStyle(gridstyle::HeaderSort) && !m_scroll.hasStyle(gridstyle::SortAtOnce)) {
            m_scroll.NumColSurvol = m_pressColumn;
            const int ordre = (event->modifiers() & Qt::ShiftModifier) ? 1 : 0;
            guarded([this, ordre] { m_scroll.Deplacement(movement::Sort, std::nullopt, {}, ordre); });
            placeInputAgain();
        }
    }
}

// Starts a column drag without a mouse press. The pointer is placed on the header cell and the
// mouse is grabbed, on the header picture if there is one, so the next click or release drops the
// column.
void ScrollWidget::startColumnMove(int position)
{
    if (!m_scroll.canMoveColumn(position))
        return;
    m_pressColumn = position;
    m_dragging = true;
    m_scroll.CurMode = DragOwn;
    m_input.moveOutOfSight();
    const QRect cell = m_scroll.headerRect(position);
    m_dragX = cell.center().x();
    m_pressedOnHeaderPicture = m_header != nullptr;
    QCursor::setPos(mapToGlobal(QPoint(cell.left(), m_scroll.headerInPicture() + 1)));
    grabber()->grabMouse(Qt::ClosedHandCursor);
    update();
}

// An item whose caption is "-" becomes a separator. An item is checkable only when it is checked.
// The choice is stored through the captured reference, and the call waits while the menu is
// visible. It returns nullopt when the menu closes with nothing chosen.
std::optional<HeaderMenuItem> ScrollWidget::chooseMenuItem(const QList<HeaderMenuItem>& items)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("OptionsCol"));
    menu.setTitle(QStringLiteral("Colonnage"));
    std::optional<HeaderMenuItem> chosen;
    for (const HeaderMenuItem& item : items) {
        if (item.caption == QStringLiteral("-")) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(item.caption);
        action->setObjectName(QStringLiteral("Col%1").arg(item.item));
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        connect(action, &QAction::triggered, &menu, [&chosen, item, &menu] {
            chosen = item;
            menu.close();
        });
    }
    menu.popup(QCursor::pos());
    fo::forms::ModalWait::whileVisible(&menu, [&menu] { menu.close(); });
    return chosen;
}

std::optional<QList<int>> ScrollWidget::ListeChampsScroll(const QStringList& titles)
{
    FrmListeChampsScroll list(window());
    return list.choose(window(), titles);
}

// The check box is owned by the dialog and is inserted at index 2 only when the dialog's layout is
// a QVBoxLayout. Returns nullopt unless the dialog is validated, otherwise the typed name and the
// box's state.
std::optional<QPair<QString, bool>> ScrollWidget::layoutName(
    const QString& caption, const QString& name, bool showDefault, bool isDefault)
{
    fo::core::frmInput dialog(window());
    auto* box = new QCheckBox(QStringLiteral("Vue &initiale"), &dialog);
    box->setObjectName(QStringLiteral("chkDefaut"));
    box->setVisible(showDefault);
    box->setChecked(isDefault);
    if (auto* layout = qobject_cast<QVBoxLayout*>(dialog.layout()))
        layout->insertWidget(2, box);
    dialog.Saisie(QStringLiteral("Nom du paramétrage"), name, caption);
    if (!dialog.validated())
        return std::nullopt;
    return qMakePair(dialog.text(), box->isChecked());
}

std::unique_ptr<ComplementWindow> ScrollWidget::createComplementWindow(Scroll& grid)
{
    return std::make_unique<FrmScrollParam>(grid, window());
}

// A FocusIn caused by window activation while DansScroll() is false queues onInputGotFocus, and
// returns false so the field still handles the event. Tab, Shift+Tab, Page Up and Page Down always
// move the grid. Ctrl+Home and Ctrl+End go to the first and last line. Enter without modifiers
// moves only when m_enterMovesNext is set. Every other key returns false and reaches the field.
bool ScrollWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::FocusIn) {
        // The field's own signal skips window activation, which is how the grid is first entered.
        const auto* focus = static_cast<QFocusEvent*>(event);
        if (focus->reason() == Qt::ActiveWindowFocusReason && !m_scroll.DansScroll())
            QMetaObject::invokeMethod(this, &ScrollWidget::onInputGotFocus, Qt::QueuedConnection);
        return false;
    }
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    int code = 0;
    switch (key->key()) {
    case Qt::Key_Tab:
        code = movement::NextCell;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_enterMovesNext && key->modifiers() == Qt::NoModifier)
            code = movement::NextCell;
        break;
    case Qt::Key_Backtab:
        code = movement::PreviousCell;
        break;
    case Qt::Key_PageUp:
        code = movement::PageUp;
        break;
    case Qt::Key_PageDown:
        code = movement::PageDown;
        break;
    case Qt::Key_Home:
        if (key->modifiers() & Qt::ControlModifier)
            code = movement::FirstLine;
        break;
    case Qt::Key_End:
        if (key->modifiers() & Qt::ControlModifier)
            code = movement::LastLine;
        break;
    default:
        break;
    }
    if (code == 0)
        return false;
    guarded([this, code] { m_scroll.Deplacement(code); });
    return true;
}

void ScrollWidget::onInputGotFocus()
{
    guarded([this] { m_scroll.GotFocus(); });
}

// left is true when focus went to another widget in the same window. A click on a button gives
// true; the scroll bar or the grid itself gives false.
void ScrollWidget::onInputLostFocus()
{
    // Focus gone to another window (a lookup, a message): the grid keeps its state.
    QWidget* now = QApplication::focusWidget();
    if (!now || now->window() != window())
        return;
    const bool left = now != this && now != m_field && now != m_bar;
    guarded([this, left] { m_scroll.SaisieLostFocus(left); });
}

// The bar's value is taken as the grid line to move to.
void ScrollWidget::onScrollBarChanged(int value)
{
    if (!m_barReacts)
        return;
    guarded([this, value] {
        m_scroll.setCause(cause::ScrollBar);
        m_scroll.Deplacement(0, value);
    });
}

// When the press started on the header picture, the header picture grabs the mouse so it keeps
// receiving the moves; otherwise this widget does.
QWidget* ScrollWidget::grabber()
{
    return m_pressedOnHeaderPicture && m_header ? static_cast<QWidget*>(m_header) : this;
}

// Over the header, the cursor is set on the header picture when one exists, since that is the
// widget under the pointer.
void ScrollWidget::surfaceSetCursor(bool onHeader, Qt::CursorShape shape)
{
    QWidget* surface = onHeader && m_header ? static_cast<QWidget*>(m_header) : this;
    surface->setCursor(shape);
}

// The height starts at no less than 16. ScrollWidget's resizeEvent later sets it to the header
// height, at least 1.
HeaderPicture::HeaderPicture(ScrollWidget& grid, QWidget* parent)
    : QWidget(parent)
    , m_grid(grid)
{
    setMouseTracking(true);
    setFixedHeight(std::max(grid.scroll().HauteurTitre(), 16));
}

void HeaderPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // Until FinParam has run only the palette background shows. paintHeader receives this widget's
    // width, so the corner box sits at its right edge.
    if (m_grid.scroll().finParamDone())
        m_grid.paintHeader(p, width());
}

// Forwards presses as header presses. Releases carry no header flag, because mouseRelease acts on
// the state kept by the press.
void HeaderPicture::mousePressEvent(QMouseEvent* event)
{
    m_grid.mousePress(event, event->position().toPoint(), true);
}

void HeaderPicture::mouseMoveEvent(QMouseEvent* event)
{
    m_grid.mouseMove(event, event->position().toPoint(), true);
}

void HeaderPicture::mouseReleaseEvent(QMouseEvent* event)
{
    m_grid.mouseRelease(event, event->position().toPoint());
}

} // namespace fo::grid
