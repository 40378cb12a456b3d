// A workbook read back for the tests: each cell's number or text, and its number format.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <map>
#include <vector>

namespace fotest {

// The unzip tool's -p writes the entry to standard output. A missing tool or entry yields empty
// text, which the XML readers see as having no elements.
inline QString workbookEntry(const QString& archive, const QString& entry)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), { QStringLiteral("-p"), archive, entry });
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// `value` holds when `number` is set; otherwise `text` does.
struct WorkbookCell {
    bool number = false;
    double value = 0;
    QString text;
    QString format;
};

// "A" for the first column, "AA" for the 27th.
inline QString WorkbookColumn(int column)
{
    QString out;
    // For column 26, n = 27 gives 'A' and then n = 1 gives another 'A', making "AA".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        out.prepend(QChar(u'A' + (n - 1) % 26));
    return out;
}

// Only the first sheet is read. Keys are cell references such as "B3", and cells without a value
// element are absent.
inline std::map<QString, WorkbookCell> ReadWorkbookCells(const QString& path)
{
    // The formats the workbook names by number without writing them.
    std::map<int, QString> formats = { { 1, "0" }, { 2, "0.00" }, { 3, "#,##0" }, { 4, "#,##0.00" }, { 9, "0%" },
        { 10, "0.00%" }, { 11, "0.00E+00" } };
    // Indexed by a cell's style number, this holds its format id. Only the xf elements inside
    // cellXfs count, since other lists use the same element name.
    std::vector<int> styles;
    QXmlStreamReader st(workbookEntry(path, "xl/styles.xml"));
    bool inXfs = false;
    while (!st.atEnd()) {
        st.readNext();
        // Formats the workbook writes out add to the built-in ids or replace them.
        if (st.isStartElement() && st.name() == u"numFmt")
            formats[st.attributes().value("numFmtId").toInt()] = st.attributes().value("formatCode").toString();
        else if (st.isStartElement() && st.name() == u"cellXfs")
            inXfs = true;
        else if (st.isEndElement() && st.name() == u"cellXfs")
            inXfs = false;
        else if (inXfs && st.isStartElement() && st.name() == u"xf")
            styles.push_back(st.attributes().value("numFmtId").toInt());
    }
    QStringList strings;
    QXmlStreamReader ss(workbookEntry(path, "xl/sharedStrings.xml"));
    while (!ss.atEnd())
        if (ss.readNext() == QXmlStreamReader::StartElement && ss.name() == u"t")
            strings << ss.readElementText();
    std::map<QString, WorkbookCell> cells;
    QXmlStreamReader sh(workbookEntry(path, "xl/worksheets/sheet1.xml"));
    QString ref, type;
    int style = 0;
    while (!sh.atEnd()) {
        sh.readNext();
        if (sh.isStartElement() && sh.name() == u"c") {
            ref = sh.attributes().value("r").toString();
            type = sh.attributes().value("t").toString();
            // These attributes are kept until the cell's value element. A missing style reads as
            // 0.
            style = sh.attributes().value("s").toInt();
        } else if (sh.isStartElement() && sh.name() == u"v") {
            const QString v = sh.readElementText();
            WorkbookCell& cell = cells[ref];
            // A cell with no type, or type "n", is a number; the others take the shared string at
            // the index.
            cell.number = type.isEmpty() || type == "n";
            if (cell.number)
                cell.value = v.toDouble();
            else
                cell.text = strings.value(v.toInt());
            // The format is empty when the style is out of range or names an unknown format id.
            cell.format = style < int(styles.size()) && formats.count(styles[size_t(style)]) ? formats[styles[size_t(style)]] : QString();
        }
    }
    return cells;
}

} // namespace fotest
