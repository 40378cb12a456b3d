// The fast text output: a report laid out on a grid of character cells and sent raw to the
// printer with its own control sequences ("SeqTexte.ini", one section per printer).
#pragma once

#include "report/outputs/OutputDevice.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fo::report {

// The sequence file's name, and the one the program uses: beside the data folder as the start-up
// placed it, else in the report data folder.
QString TextSequenceFileName();
QString TextSequenceFilePath();

// Sequences as stored: decimal codes separated by blanks ("27 69"). Anything else, or a code
// above 255, is refused (ok false).
QByteArray ParseDecimalSequence(const QString& text, bool* ok);
QString DecimalSequence(const QByteArray& bytes);
// The names shown by the window: "Esc", "CR"... for codes 0 to 32, printable characters
// between parentheses, other codes as numbers ("Esc (E)").
QString NamedSequence(const QByteArray& bytes);
QByteArray ParseNamedSequence(const QString& text, bool* ok);

struct TextSequences {
    QByteArray startDocument, endDocument, eject;
    QByteArray boldOn, boldOff, italicOn, italicOff;
    std::array<QByteArray, 3> font; // below 8 points, 8 to 12, above 12
    std::array<double, 3> cpi { 17, 12, 10 };
    int lpi = 6;
    int linesPerPage = 0;
    bool semiGraphic = false;
    int tempo = 5;

    // The section of the printer; nothing with the message to show (title: the printer) when
    // its sequences are missing or a value is unusable.
    static std::optional<TextSequences> load(const QString& file, const QString& printer, QString* error);
    // The size class of a font: 0 below 8 points, 1 from 8 to 12, 2 above.
    static int sizeClass(int points) { return points < 8 ? 0 : points <= 12 ? 1 : 2; }
};

// The message shown when a printer has no sequences.
QString MissingSequencesMessage();

// Where raw print bytes go: a raw print queue, or a file in tests.
class RawByteSink {
public:
    virtual ~RawByteSink() = default;
    virtual bool open(const QString& documentName) = 0;
    // Bytes accepted (possibly fewer than given); negative on failure.
    virtual qint64 write(const QByteArray& bytes) = 0;
    virtual bool close() = 0;
    // The job is given up: nothing more is printed.
    virtual void abort() { }
    // The file the bytes go to, when they go to a file.
    virtual QString fileName() const { return {}; }
    // Why the last open was refused, naming the file, or "".
    virtual QString refusal() const { return {}; }
};

class FileByteSink : public RawByteSink {
public:
    explicit FileByteSink(QString path)
        : m_path(std::move(path))
    {
    }
    bool open(const QString& documentName) override;
    qint64 write(const QByteArray& bytes) override;
    bool close() override;
    // What this document added to the file is taken back.
    void abort() override;
    QString fileName() const override { return m_path; }
    QString refusal() const override { return m_refusal; }
    ~FileByteSink() override;

private:
    QString m_path;
    QString m_refusal;
    std::unique_ptr<QFile> m_file;
    qint64 m_startSize = 0;
};

// Box-drawing character of a cell whose strokes leave it in the given directions
// (1 down, 2 right, 4 up, 8 left).
char BoxCharacter(int directions, bool semiGraphic);

// The text page device: texts cut to their cells, converted to the OEM code page and wrapped in
// their element's sequences; frames and lines as box characters; each page sent line by line.
class TextModeDevice : public OutputDevice {
public:
    TextModeDevice(TextSequences sequences, std::unique_ptr<RawByteSink> sink, DeviceMetrics metrics = {});
    ~TextModeDevice() override;

    // Asked between two tries of a refused write; true when the run was interrupted.
    std::function<bool()> stopped;
    // Waits the given seconds (the message loop turning); tests leave it empty.
    std::function<void(int seconds)> wait;
    // Tries of one write before the run fails.
    int maxTries = 5;

    DeviceMetrics metrics() const override { return m_metrics; }
    bool beginDocument(const QString& name) override;
    bool beginPage() override;
    bool endPage() override;
    bool endDocument(bool aborted) override;
    double textWidth(const DeviceFont& font, const QString& text) const override;
    double textHeight(const DeviceFont& font) const override;
    void drawFrame(const QRect& rect, int fillColour, int inkColour, int lineWidth, bool rounded,
        const QRect& clip) override;
    void drawLine(
        const QPoint& from, const QPoint& to, int inkColour, int lineWidth, const QRect& clip) override;
    void fillRect(const QRect&, int) override { }
    void drawText(int x, int top, const QString& text, const DeviceFont& font, int inkColour,
        const QRect& clip) override;
    void drawImage(const QRect&, const QString&) override { }
    // The element's rectangle becomes whole cells, each edge on its nearest column boundary, so
    // that a line measured to fit it is never cut. A figure that does not fit is an error; a
    // wording longer than its cells is cut on the side its alignment leaves open, as on paper,
    // unless the blank cells there take it whole.
    void drawTextLine(const QRect& rect, int top, const QString& line, const DeviceFont& font, int align,
        int inkColour, const QRect& clip) override;
    void setExtraMargins(int left, int top) override;
    QString outputFile() const override { return m_sink ? m_sink->fileName() : QString(); }
    QString wordBreaks() const override { return QStringLiteral(" ,.;:!()+-="); }

    // Sends a text, followed by CR LF, or by the eject sequence when the page's line count is
    // reached. A refused write is tried again for the rest only.
    bool SendRaw(const QByteArray& text, bool addLineEnd);
    const QString& error() const { return m_error; }
    // The lines of the page being built, as they will be sent (tests).
    QList<QByteArray> pageLines() const;

private:
    struct Cell {
        char c = ' ';
        int box = 0;
        bool text = false;
        QByteArray before, after;
    };
    // A value written on a row: its cells, its element's edges in layout units and alignment.
    struct Span {
        int first = 0;
        int zoneLeft = 0;
        int zoneRight = 0;
        int align = 0;
        int size = 1; // character size class
        bool wording = false;
        QByteArray bytes, open, close;
        // A wording wider than its cells: what it prints if its neighbour needs the cells beside.
        QByteArray fallback;
        int fallbackFirst = 0;
        int top = 0; // the line's top in layout units
        int last() const { return first + int(bytes.size()) - 1; }
    };
    double cellWidth(int sizeClass) const;
    double lineHeight() const;
    Cell& cell(int row, int column);
    void mark(int row, int column, int directions, const QRect& clipRows);
    // The row of a text drawn at this top, or -1 when the clip leaves it out.
    int textRow(int top, const QRect& clip) const;
    // Writes a value on its row, at least one blank away from the values of other elements; a
    // neighbour is moved the way its alignment allows, a wording cut but never wholly. False when
    // a figure cannot be kept whole, or a wording would be lost.
    bool place(int row, Span span, const DeviceFont& font);
    bool freeFor(const std::vector<Span>& row, const Span* moved, const Span* other, int first, int last) const;
    // Moves a value of the row left to start at first: the wordings in the way are cut at their
    // end, the figures in the way move further left in turn. The row is unchanged when one of
    // them cannot give way, or when the value would come against other.
    bool shiftLeft(std::vector<Span>& row, size_t index, int first, const Span* other) const;
    bool pushLeft(std::vector<Span>& row, size_t index, int first, const Span* other, int depth) const;
    // The right-aligned figures of a column end on the same cell on the whole page: where one had
    // to move left, the others follow when their cells are free.
    void alignColumns();

    TextSequences m_seq;
    std::unique_ptr<RawByteSink> m_sink;
    DeviceMetrics m_metrics;
    std::vector<std::vector<Cell>> m_rows;
    std::vector<std::vector<Span>> m_spans;
    int m_lineCounter = 0;
    int m_leftChars = 0;
    int m_topLines = 0;
    bool m_open = false;
    QString m_error;
};

} // namespace fo::report
