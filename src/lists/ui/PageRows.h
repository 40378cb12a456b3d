// The rows of the list's page as last drawn, so that a move copies the rows still in view instead
// of drawing their texts again; this holds only while no glyph leaves ink outside its own row.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

namespace fo::lists {

// What a row's pixels depend on besides its own texts: two pages of one frame draw a row alike.
struct PageFrame {
    QSize size;
    QFont font;
    int rowHeight = 0;
    int headerHeight = 0;
    std::vector<int> columns; // left, right and right alignment of each column, as drawn
    QStringList titles;
    int sortColumn = -1;
    bool sortDescending = false;
    bool operator==(const PageFrame&) const = default;
};

struct PageRow {
    QStringList texts; // each column's text, empty where the column is out of the page
    long colour = -1;
    bool marked = false;
    bool operator==(const PageRow&) const = default;
};

class PageRows {
public:
    // Whether each character of the texts, drawn in the font on a row of this height, leaves its
    // ink inside the row (found once a process by drawing the characters not met before).
    static bool staysInRow(const QStringList& texts, const QFont& font, int rowHeight);
    // How many characters' ink is known for the font and row height.
    static int knownCharacters(const QFont& font, int rowHeight);
    // The page just drawn: `inRows` when every text of it stays inside its row.
    void drawn(PageFrame frame, long top, std::vector<PageRow> rows, int cursorLine, bool inRows);
    void forget();
    // The line of the drawn page whose pixels are those of `row` on `line` of a page of `frame`
    // starting at `top`, or -1. The cursor's line is drawn again.
    int sameRow(const PageFrame& frame, long top, int line, const PageRow& row) const;
    // Whether rows of the drawn page can be copied onto a page of this frame.
    bool canCopy(const PageFrame& frame) const { return m_inRows && m_frame == frame; }
    long top() const { return m_top; }

private:
    PageFrame m_frame;
    long m_top = 0;
    std::vector<PageRow> m_rows;
    int m_cursorLine = -1;
    bool m_inRows = false;
};

} // namespace fo::lists
