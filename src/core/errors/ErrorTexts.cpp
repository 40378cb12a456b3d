// Texts of the errors the program knows by number.
#include "core/errors/ErrorTexts.h"

#include <initializer_list>

namespace fo::core {

namespace {

// A set of error numbers that share one text and one fatal flag.
struct Row {
    std::initializer_list<int> numbers;
    const char* text;
    bool fatal;
};

// Rows are searched in order and the first row holding the number wins. Only the rows for 626,
// 3021 and the 3046 group are not fatal. In the texts, "@" marks a line break for MessageText.
const Row Rows[] = {
    { { 7 },
        "Mémoire insuffisante.@Veuillez décharger les applications que vous n'utilisez"
        "@pas actuellement afin d'augmenter la mémoire diponible.",
        true },
    { { 53, 623 }, "Fichier non trouvé.", true },
    { { 57, 3040, 3043 }, "Problème de lecture ou d'écriture.", true },
    { { 61, 3026, 3183 },
        "Votre disque ou votre répertoire est saturé.@Libérez de la place sur votre disque.", true },
    { { 67, 75, 3025, 3037, 3042, 3048 },
        "Vérifiez le nombre de fichier définis dans votre config.sys (Files = xx),"
        "@ ou bien limitez le nombre d'applications en cours.",
        true },
    { { 70 }, "Accès non autorisé.@Votre demande ne peut être traitée.", true },
    { { 71 }, "Disque non prêt.", true },
    { { 321, 639, 640, 3041, 3265, 3015 },
        "La structure des fichiers est incompatible avec cette version."
        "@Veuillez lancer la procédure de réorganisation des fichiers.",
        true },
    { { 607, 3160 }, "Fichier non ouvert.", true },
    { { 627, 630, 632, 636, 3020, 3023, 3027, 3034 }, "Opération non autorisée.", true },
    { { 3036 }, "Votre base a atteint sa taille maximale.@Veuillez réaliser une purge de vos données.",
        true },
    { { 626 }, "Fin de fichier.", false },
    { { 3021 }, "Pas d'enregistrement courant.", false },
    { { 3046, 3186, 3187, 3188, 3189, 3211, 3212, 3218 },
        "L'enregistrement a déjà été réservé. Opération rejetée.", false },
    { { 3050 }, "Sortez de l'application, SHARE.EXE n'a pas été chargé.", true },
    { { 3052 }, "Le nombre de fichiers vérouillés définis par SHARE@est incorrect. Vérifier le paramètre /L",
        true },
    { { 3056 }, "La base ne peut être réparée.@Restaurez votre dernière sauvegarde.", true },
};

} // namespace

ErrorText errorTextFor(int number, const QString& description)
{
    // A linear scan over every row and every number in it; the table is small.
    for (const Row& row : Rows) {
        for (int n : row.numbers) {
            if (n == number)
                return { QString::fromUtf8(row.text), row.fatal };
        }
    }
    // For an unlisted number such as 999 with description "Erreur X", the result is "Erreur X."
    // and fatal. A description that already ends in "." gets a second one.
    const QString own
        = description.isEmpty() ? QStringLiteral("Problème de fichiers ou de matériel") : description;
    return { own + QLatin1Char('.'), true };
}

} // namespace fo::core
