// The tips of the day: the tips file of the data folder, the tip shown, and each workstation's
// place in the file and start-up choice in its section of the application profile.
#pragma once

#include <QString>
#include <QStringList>

namespace fo::app {

class TipsOfTheDay {
public:
    static QString fileName() { return QStringLiteral("Astuces.dat"); }
    // "Poste : " + the workstation's station number.
    static QString profileSection();
    // "CaseCochee": empty or non-zero means a tip is wanted at start-up.
    static bool startupWanted();

    // Reads the file and finds the station's tip. False when nothing is to be shown: no file, an
    // empty or unreadable one, or the start-up mode while the station chose no tips at start-up.
    bool Open(const QString& dataFolder, bool startup);

    // The tip shown: its number in the file (from 1) and its text, trimmed.
    int number() const { return m_number; }
    QString text() const;
    int count() const { return m_lines.size(); }
    // The station's start-up choice as read when the tips were opened.
    bool showAtStartup() const { return m_showAtStartup; }

    // "&Suivante": the next tip, the first one after the last.
    void Suivante();
    // "&Fermer": the next showing starts with the following tip; the choice is kept for start-up.
    void Fermer(bool showAtStartup);

    // The lines of a tips file (Windows-1252, lines ended by CR LF, LF or CR).
    static QStringList parse(const QByteArray& bytes);
    // The tip a stored "NumeroAstuce" stands for in a file of 'count' lines: values below 1 count
    // as 1, values past the end go round from the top.
    static int positionOf(qint64 stored, int count);

private:
    QStringList m_lines;
    int m_number = 0;
    bool m_showAtStartup = true;
};

} // namespace fo::app
