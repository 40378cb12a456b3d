// The layout and script of a parameter set: blocks, elements and the byte stream of the
// `Data` field of `Param`, read in versions 3 to 7 and written in version 7.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace fo::report {

enum ElementKind : quint8 {
    KindImage = 0,
    KindFrame = 1,
    KindLine = 2,
    KindText = 204,
    KindRubric = 205,
    KindFormula = 206,
    KindDatabaseField = 207,
};

// Text flags and options of an element.
enum : qint16 {
    AlignCentre = 0x1,
    AlignRight = 0x2,
    WordBreak = 0x10,
    ReaderFlag = 0x40,
    NoPrefix = 0x800,
};
enum : qint16 {
    OptionRounded = 0x1,
    OptionEmptied = 0x2,
    StatSum = 0x4,
    StatRunningSum = 0x8,
    StatCount = 0x10,
    StatMean = 0x20,
    StatMin = 0x40,
    StatMax = 0x80,
    StatisticMask = 0xFC,
    OptionOverflow = 0x100,
    OptionOverflowToBottom = 0x200,
    // A line too long for its element is cut with "…": a list's printed column, whose font
    // is the same from row to row.
    OptionEllipsis = 0x400,
};

struct LayoutBlock {
    QString name;
    QString code;
    qint16 top = 0;
    qint16 bottom = 0;
    qint16 atFoot = 0;
    qint16 breakBefore = 0;
    qint16 breakAfter = 0;
    qint16 notPrinted = 0;
    // Run time only: the block's elements and their placement codes (" ", "X", "B", "H", "I").
    std::vector<int> elements;
    QString placement;
    qint16 accumulate = 0;
    bool sendsToBottom = false;

    int height() const { return bottom - top; }
};

struct LayoutElement {
    quint8 kind = KindText;
    qint32 left = 0, top = 0, right = 0, bottom = 0;
    QString text;
    QString fontName = QStringLiteral("Arial");
    quint8 italic = 0;
    quint8 size = 10;
    quint8 bold = 0;
    quint8 underline = 0;
    qint32 fillColour = -1;
    qint32 inkColour = 0;
    QString format;
    QString databaseField;
    quint8 rubric = 0;
    qint16 textFlags = 0;
    quint8 selected = 0;
    quint8 lineWidth = 1;
    qint16 options = 0;
    QString imageFile; // run time only
    quint8 sequence = 0; // run time only
    QString formula;
    QString barCode;
    quint8 euroFranc = 0;
    // Image elements: the image file's bytes as stored after the record.
    QByteArray image;

    bool isField() const { return kind > 200; }
    int statistic() const { return options & StatisticMask; }
};

struct EditionLayout {
    QString script;
    qint16 pageWidth = 0;
    qint16 labelMode = 0;
    qint16 landscape = 0;
    qint16 labelWidth = 0;
    qint16 labelHeight = 0;
    qint16 horizontalGap = 0;
    qint16 verticalGap = 0;
    qint16 labelsAcross = 1;
    std::vector<LayoutBlock> blocks;
    std::vector<LayoutElement> elements;
    QString sortOrder;

    static constexpr int MaxElements = 701;
};

class LayoutData {
public:
    static constexpr qint16 CurrentVersion = 7;
    static constexpr int ChunkSize = 50000;

    // "" when read; otherwise the French reason (unknown version, short or damaged data).
    static QString read(const QByteArray& data, int version, EditionLayout& layout);
    // Version 7. Run-time fields are written as zeros, so equal layouts give equal bytes; field
    // elements keep only their text flags below 0x1000 other than the word break.
    // refusal gets why the stream cannot be stored as the layout reads ("" when it can): a text
    // holding a character Windows-1252 lacks, or longer than a text field keeps.
    static QByteArray write(const EditionLayout& layout, QString* refusal = nullptr);
};

} // namespace fo::report
