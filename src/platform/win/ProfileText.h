// Parsed lines of a profile file, kept with their original bytes so that a rewrite changes
// nothing but the lines it touches.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace fo::win {

class ProfileText {
public:
    enum class Kind { Other, Section, Key };

    struct Line {
        QByteArray bytes; // as on disk, without the line end
        QByteArray end; // "\r\n", "\n" or "" for a last line without one
        Kind kind = Kind::Other;
        QString name; // section or key name, trimmed
        QString value; // raw value, trimmed (Key only)
    };

    static ProfileText parse(const QByteArray& bytes);
    QByteArray toBytes() const;

    // Index of the first line of that key in the first section of that name, or -1.
    qsizetype findKey(const QString& section, const QString& key) const;
    // The raw (trimmed, still quoted) value of that key; false when missing.
    bool lookup(const QString& section, const QString& key, QString& value) const;
    QStringList sectionNames() const;
    QStringList keyNames(const QString& section) const;

    // False, and nothing changed, when the section, key or value holds a character the file's
    // code page lacks: stored, it would read back as another text.
    bool setValue(const QString& section, const QString& key, const QString& value);
    bool removeKey(const QString& section, const QString& key);
    bool removeSection(const QString& section);

    // Value as the reader sees it: one pair of surrounding quotes removed.
    static QString unquote(const QString& value);

private:
    // [first, last) line range of the body of the first section of that name; first == -1 when
    // the section is missing. The header is line first - 1.
    std::pair<qsizetype, qsizetype> sectionBody(const QString& section, qsizetype from = 0) const;
    static Line makeLine(const QString& text);
    void insertLine(qsizetype at, Line line);

    std::vector<Line> m_lines;
};

} // namespace fo::win
