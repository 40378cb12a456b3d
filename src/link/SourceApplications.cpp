// The table of the family's applications. Letters are stored data and never change.
#include "link/SourceApplications.h"

#include <QStringList>

namespace fo::link {

namespace {

// Each entry ties a source letter to the codes it answers to. The handle is the letter whose
// database handle serves this entry, so several entries point to 'G' or 'P' rather than to
// themselves.
struct SourceApp {
    char letter;
    const char* codes; // codes recognised, ";"-separated
    const char* codeGivenBack;
    const char* title;
    const char* database;
    char handle;
};

// Lookups take the first matching entry. 'O' has an empty code given back and 'S' an empty
// database file, so the getters return "" for those two letters.
const SourceApp applications[] = {
    { 'C', "KRALDEA;KRALDEB", "KRALDEB", "Comptabilité Ovardin", "COMPTA.MDB", 'C' },
    { 'G', "NOVARK;NOVARK8", "NOVARK8", "Novark Huit", "NOVARK.MDB", 'G' },
    { 'T', "SABELLE", "SABELLE", "Sabelles Abonnements", "ABONNEM.MDB", 'T' },
    { 'P', "MORLAINE", "MORLAINE", "Morlaine PME", "MORLAINE.MDB", 'P' },
    { 'E', "OSTRAL", "OSTRAL", "Morlaine Ovardin", "OSTRAL.MDB", 'E' },
    { 'O', "MORLTEV", "", "Morlaine Comptoir", "MORLAINE.MDB", 'P' },
    { 'A', "VASK", "VASK", "Pontrave", "PONTRAVE.MDB", 'A' },
    { 'L', "SELVIR", "SELVIR", "Selvane Novark Mra", "SELVIR.MDB", 'G' },
    { 'M', "SELVOT", "SELVOT", "Selvane Novark Agent", "SELVOT.MDB", 'G' },
    { 'U', "SELVUM", "SELVUM", "Selvane Motoculture", "SELVUM.MDB", 'G' },
    { 'Y', "SELVYC", "SELVYC", "Selvane Moto/Cyclo", "SELVYC.MDB", 'G' },
    { 'N', "SELVEN", "SELVEN", "Selvane Motonautisme", "SELVEN.MDB", 'G' },
    { 'R', "PRAVELX", "PRAVELX", "Pravelle", "PRAVELLE.MDB", 'R' },
    { 'S', "CAISSOVA", "CAISSOVA", "Caisse Ovardin", "", 'G' },
};

const SourceApp* find(const QString& letter)
{
    // "c" and " c " both find the 'C' entry. Anything that is not exactly one character after
    // trimming, "" included, finds no entry.
    const QString upper = letter.trimmed().toUpper();
    if (upper.size() != 1)
        return nullptr;
    for (const SourceApp& app : applications)
        if (upper.at(0) == QLatin1Char(app.letter))
            return &app;
    return nullptr;
}

} // namespace

QString SourceAppLetter(const QString& code)
{
    const QString upper = code.trimmed().toUpper();
    if (upper.isEmpty())
        return {};
    for (const SourceApp& app : applications)
        if (QString::fromUtf8(app.codes).split(QLatin1Char(';')).contains(upper))
            return QString(QLatin1Char(app.letter));
    return {};
}

QString SourceAppTitle(const QString& letter, bool wantTitle)
{
    const SourceApp* app = find(letter);
    if (!app)
        return {};
    // "C" gives "KRALDEB" without wantTitle and "Comptabilité Ovardin" with it.
    return QString::fromUtf8(wantTitle ? app->title : app->codeGivenBack);
}

QString SourceAppDatabase(const QString& letter)
{
    const SourceApp* app = find(letter);
    return app ? QString::fromUtf8(app->database) : QString();
}

QString SourceAppHandleLetter(const QString& letter)
{
    const SourceApp* app = find(letter);
    return app ? QString(QLatin1Char(app->handle)) : QString();
}

} // namespace fo::link
