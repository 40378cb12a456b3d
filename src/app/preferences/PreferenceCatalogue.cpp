// Reading the preference catalogue and writing the definitions file from it.
#include "app/preferences/PreferenceCatalogue.h"

#include "app/preferences/PreferenceDefinitionFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <cerrno>

namespace fo::app {

namespace {

// Sets one field by its lower-case name. The integer fields return whether toInt succeeded, so
// "niv: x" makes the parse fail. An unknown name returns false.
bool setField(PreferenceDefinition& d, const QString& name, const QString& value)
{
    auto integer = [&](int& target) {
        bool ok = false;
        target = value.toInt(&ok);
        return ok;
    };
    if (name == u"section")
        d.section = value;
    else if (name == u"niv")
        return integer(d.niv);
    else if (name == u"nom")
        d.nom = value;
    else if (name == u"defaut")
        d.defaut = value;
    else if (name == u"format")
        d.format = value;
    else if (name == u"type")
        d.type = value;
    else if (name == u"condition")
        d.condition = value;
    else if (name == u"modifiable")
        return integer(d.modifiable);
    else if (name == u"visible")
        return integer(d.visible);
    else if (name == u"note")
        d.note = value;
    else if (name == u"recherche")
        d.recherche = value;
    else if (name == u"parposte")
        return integer(d.parPoste);
    else if (name == u"tester")
        return integer(d.tester);
    else
        return false;
    return true;
}

// Only these four fields may continue onto an indented line; continuing any other field is an
// error.
QString* textField(PreferenceDefinition& d, const QString& name)
{
    if (name == u"nom")
        return &d.nom;
    if (name == u"note")
        return &d.note;
    if (name == u"condition")
        return &d.condition;
    if (name == u"format")
        return &d.format;
    return nullptr;
}

} // namespace

PreferenceCatalogue::Result PreferenceCatalogue::parse(const QString& text)
{
    Result result;
    QString currentSection;
    QString lastField;
    QSet<QString> ids;
    bool inBlock = false;
    const QStringList lines = text.split(u'\n');
    auto fail = [&](int lineNo, const QString& why) {
        result.definitions.clear();
        result.error = QStringLiteral("Catalogue des préférences, ligne %1 : %2").arg(lineNo).arg(why);
        return result;
    };
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // The CR is removed so that CR LF text parses the same as LF text.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const int lineNo = i + 1;
        // "#" marks a comment only in the first column; an indented "#" line is read as a
        // continuation.
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.trimmed().endsWith(u']'))
                return fail(lineNo, QStringLiteral("en-tête incomplet."));
            PreferenceDefinition d;
            // "[ ABC ]" gives the id "ABC", and "[]" gives an empty id, which marks a title.
            // Titles skip the duplicate check, so any number of title blocks may appear.
            d.id = line.trimmed().mid(1).chopped(1).trimmed();
            const bool title = d.id.isEmpty();
            if (!title && ids.contains(d.id))
                return fail(lineNo, QStringLiteral("la préférence %1 est déjà définie.").arg(d.id));
            ids.insert(d.id);
            d.section = currentSection;
            // These are the defaults for fields left out. The numeric fields not set here keep the
            // defaults of PreferenceDefinition.
            d.niv = title ? 1 : -1;
            d.modifiable = title ? 0 : -1;
            d.visible = -1;
            d.type = QStringLiteral("T");
            result.definitions.push_back(d);
            inBlock = true;
            lastField.clear();
            continue;
        }
        if (!inBlock)
            return fail(lineNo, QStringLiteral("champ hors d'un bloc."));
        PreferenceDefinition& d = result.definitions.back();
        // The line cannot be empty here because blank lines were skipped. For example, "nom:
        // Compte" followed by "  de banque" gives nom "Compte de banque".
        if (line.front().isSpace()) {
            QString* target = textField(d, lastField);
            if (!target)
                return fail(lineNo, QStringLiteral("suite d'un champ qui ne se prolonge pas."));
            *target += u' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            return fail(lineNo, QStringLiteral("« champ: valeur » attendu."));
        const QString name = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        if (!setField(d, name, value))
            return fail(lineNo, QStringLiteral("champ ou valeur incorrect (%1).").arg(name));
        // Only a title's "section" field changes the section of the blocks that follow. A
        // preference's own "section" field sets only that preference.
        if (name == u"section" && d.id.isEmpty())
            currentSection = value;
        lastField = name;
    }
    // Quotes are checked after every line has been read, across five text fields of each
    // definition.
    for (const auto& d : result.definitions) {
        if (d.note.contains(u'"') || d.nom.contains(u'"') || d.format.contains(u'"')
            || d.defaut.contains(u'"') || d.condition.contains(u'"'))
            return fail(0, QStringLiteral("guillemet dans %1 (le fichier n'en admet pas).").arg(d.id));
    }
    return result;
}

// The file is read as UTF-8. If it cannot be opened, the result holds the error and no
// definitions.
PreferenceCatalogue::Result PreferenceCatalogue::read(const QString& catalogueFile)
{
    QFile file(catalogueFile);
    if (!file.open(QIODevice::ReadOnly)) {
        Result r;
        r.error = QStringLiteral("Catalogue des préférences introuvable : ") + catalogueFile;
        return r;
    }
    return parse(QString::fromUtf8(file.readAll()));
}

fo::win::IoStatus PreferenceCatalogue::writeDefinitions(
    const std::vector<PreferenceDefinition>& definitions, const QString& path)
{
    // QSaveFile writes to a temporary file and commit() replaces the target in one step, so a
    // failed write leaves the previous file in place. Every failure is reported as EIO with the
    // path.
    QSaveFile file(path);
    const QByteArray bytes = PreferenceDefinitionFile::serialize(definitions);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fo::win::IoStatus::failure(EIO, QStringLiteral("Écriture de ") + path);
    return fo::win::IoStatus::done();
}

fo::win::IoStatus PreferenceCatalogue::writePreferenDat(
    const QString& catalogueFile, const QString& dataFolder)
{
    // A catalogue error becomes EINVAL carrying the parse message, and nothing is written.
    const Result r = read(catalogueFile);
    if (!r.ok()) {
        fo::win::IoStatus status;
        status.error = EINVAL;
        status.message = r.error;
        return status;
    }
    return writeDefinitions(r.definitions, QDir(dataFolder).filePath(PreferenceDefinitionFile::fileName()));
}

// Each ";" item gives the character after its first "&", in upper case. "&Oui;&Non;#F" gives "O"
// and "N"; an item ending in "&" gives nothing.
QStringList PreferenceCatalogue::choiceLetters(const QString& format)
{
    QStringList letters;
    for (const QString& item : format.split(u';')) {
        const qsizetype amp = item.indexOf(u'&');
        if (amp >= 0 && amp + 1 < item.size())
            letters << item.mid(amp + 1, 1).toUpper();
    }
    return letters;
}

} // namespace fo::app
