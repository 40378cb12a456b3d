// The grid's window part: the picture it draws on, its input field and its scroll bar.
#pragma once

#include "grid/Scroll.h"
#include "grid/ScrollDialogs.h"
#include "grid/ScrollView.h"
#include "grid/ui/StdSaisInput.h"

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QScrollBar;

namespace fo::forms {
class StdSais;
}

namespace fo::grid {

class ScrollWidget;

// PictureHeader: the header row on a picture of its own, placed by the host right above the grid
// and as wide as it; its mouse events go to the grid as header events.
class HeaderPicture : public QWidget {
    Q_OBJECT
public:
    HeaderPicture(ScrollWidget& grid, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ScrollWidget& m_grid;
};

// Hosts embed one and set up its scroll() as the model says (host, Style, Maxligne, lists),
// then call scroll().FinParam(). The widget forwards the field's and the mouse's events, opens
// the header menu, the column list, the layout name dialog and the complement window.
class ScrollWidget : public QWidget, public ScrollView, public ScrollDialogs {
    Q_OBJECT
public:
    explicit ScrollWidget(QWidget* parent = nullptr);
    ~ScrollWidget() override;

    Scroll& scroll() { return m_scroll; }
    fo::forms::StdSais* input() const { return m_field; }
    QScrollBar* scrollBar() const { return m_bar; }

    // PictureHeader: creates the separate header picture (before FinParam); the host places it.
    QWidget* createPictureHeader(QWidget* parent);
    HeaderPicture* pictureHeader() const { return m_header; }
    // Enter in the field moves to the next cell as Tab does.
    void setEnterMovesNext(bool on) { m_enterMovesNext = on; }
    // CtlRes: the strip of images of picture columns, NbreRessource images of equal width.
    void setResourceStrip(const QPixmap& strip) { m_strip = strip; }
    // CtlBoutonComplement: enabled while complement columns exist.
    void setComplementButton(QAbstractButton* button);
    // The header font: unset arguments keep the current font's.
    void AttributsTitre(const QString& nomFonte = {}, int tailleTitre = 0, long couleurTitre = -1,
        int titreItalique = -1, int titreGras = -1, int titreSouligne = -1);
    // BackColor and ForeColor of the picture.
    void setBackColor(long colour);
    void setForeColor(long colour);

    void redrawCell(int ligne, int position) override;
    void redrawLine(int ligne) override;
    void redrawAll() override;
    void showHighlight(bool shown) override;
    void updateScrollBar(int maximum, int value) override;
    void beep() override;
    void enableComplementButton(bool enabled) override;
    bool hostGeometry(int& windowHeight, int& windowWidth, int& pictureTop) const override;
    void applyHostGeometry(
        int windowHeight, int windowWidth, int pictureHeight, int pictureWidth, int pictureTop) override;
    bool hostMinimisedOrMaximised() const override;
    // The window the grid belongs to: its own top-level window, or the window the main window
    // hosts in a frame (never the main window around that frame).
    QWidget* hostForm() const;

    std::optional<HeaderMenuItem> chooseMenuItem(const QList<HeaderMenuItem>& items) override;
    std::optional<QList<int>> ListeChampsScroll(const QStringList& titles) override;
    std::optional<QPair<QString, bool>> layoutName(
        const QString& caption, const QString& name, bool showDefault, bool isDefault) override;
    void startColumnMove(int position) override;
    std::unique_ptr<ComplementWindow> createComplementWindow(Scroll& grid) override;

    // Mouse modes, as CurMode reads them.
    static constexpr int OverHeader = 101;
    static constexpr int OverBorder = 102;
    static constexpr int DragOther = 103;
    static constexpr int DragOwn = 104;

    // The cursor rectangle is the current line across the grid: a question keeps clear of it.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class HeaderPicture;
    void paintHeader(QPainter& p, int surfaceWidth);
    void mousePress(QMouseEvent* event, QPoint at, bool onHeader);
    void mouseMove(QMouseEvent* event, QPoint at, bool onHeader);
    void mouseRelease(QMouseEvent* event, QPoint at);
    QWidget* grabber();
    void surfaceSetCursor(bool onHeader, Qt::CursorShape shape);
    void onInputGotFocus();
    void onInputLostFocus();
    void onScrollBarChanged(int value);
    template <typename F> void guarded(F action);
    void drawCell(QPainter& p, int line, int position, const QRect& cell);
    void finishResize(int x);
    void finishDrag(int x);
    void placeInputAgain();

    Scroll m_scroll;
    fo::forms::StdSais* m_field;
    QScrollBar* m_bar;
    StdSaisInput m_input;
    QPointer<QAbstractButton> m_complementButton;
    QPointer<HeaderPicture> m_header;
    QPixmap m_strip;
    QFont m_titleFont;
    QColor m_titleColour = Qt::black;
    QColor m_back = Qt::white;
    QColor m_fore = Qt::black;
    bool m_highlight = false;
    bool m_barReacts = true;
    bool m_enterMovesNext = false;

    int m_pressColumn = 0;
    int m_pressX = 0;
    int m_resizeColumn = 0;
    int m_markerX = -1;
    bool m_dragging = false;
    bool m_pressedOnHeader = false;
    bool m_pressedOnHeaderPicture = false;
    int m_dragX = -1;
};

} // namespace fo::grid
