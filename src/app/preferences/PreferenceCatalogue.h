// The preference catalogue: the readable source of the definitions shipped with the program,
// and the writer of "Preferen.Dat" from it.
#pragma once

#include "app/preferences/PreferenceDefinition.h"
#include "platform/win/IoStatus.h"

#include <QString>
#include <vector>

namespace fo::app {

// Format of the catalogue (data/preferences/catalogue.txt): blocks, each opened by a line
// "[ID]" ("[]" for a title line of the section tree) and followed by "field: value" lines
// (section, niv, nom, defaut, format, type, condition, modifiable, visible, note, recherche,
// parposte, tester). A line that begins with a blank continues the previous field, joined
// with one blank. Lines beginning with "#" and empty lines are ignored. A title block sets the
// section of the blocks that follow it. Omitted fields: niv -1 for a preference and 1 for a
// title, modifiable -1 for a preference and 0 for a title, visible -1, type "T", parposte and
// tester 0, the rest empty.
class PreferenceCatalogue {
public:
    struct Result {
        std::vector<PreferenceDefinition> definitions;
        QString error; // French text naming the line; empty when read
        bool ok() const { return error.isEmpty(); }
    };

    static Result parse(const QString& text);
    static Result read(const QString& catalogueFile);

    // Writes "Preferen.Dat" into the data folder from the catalogue file, replacing it at once.
    static fo::win::IoStatus writePreferenDat(const QString& catalogueFile, const QString& dataFolder);
    static fo::win::IoStatus writeDefinitions(
        const std::vector<PreferenceDefinition>& definitions, const QString& path);

    // Access letters of a choice list "&Oui;&Non;#F" ("O", "N"); empty when none.
    static QStringList choiceLetters(const QString& format);
};

} // namespace fo::app
