// French descriptions of the engine's errors.
#include "DaoError.h"

#include <QHash>

namespace fo::dao {

// Gets the text by the error's number, then fills its "|" placeholders from left to right with the
// arguments. For example, 3061 with {"2"} gives "Trop peu de paramètres. 2 attendu."
QString errorText(int number, const QStringList& args)
{
    // Built once, on the first call, and shared by every later call. The order of the entries does
    // not matter, since lookup is by number. A number missing from the table gets the generic text
    // below, which holds the number itself.
    static const QHash<int, QString> texts = {
        {3001, QStringLiteral("Argument non valide.")},
        {3010, QStringLiteral("La table '|' existe déjà.")},
        {3011, QStringLiteral("Le moteur de base de données Microsoft Jet n'a pas pu trouver l'objet '|'. Assurez-vous que l'objet existe et que vous avez correctement saisi son nom et le chemin d'accès.")},
        {3019, QStringLiteral("Opération incorrecte sans index en cours.")},
        {3020, QStringLiteral("Update ou CancelUpdate sans AddNew ou Edit.")},
        {3021, QStringLiteral("Pas d'enregistrement courant.")},
        {3022, QStringLiteral("Les modifications apportées à la table n'ont pas été effectuées car elles auraient créé des doublons dans l'index, la clé primaire ou la relation. Modifiez les données du ou des champs contenant les données en double, supprimez l'index ou redéfinissez-le pour permettre les entrées en double et réessayez.")},
        {3024, QStringLiteral("Fichier '|' introuvable.")},
        {3026, QStringLiteral("Espace disque insuffisant.")},
        {3043, QStringLiteral("Erreur de disque ou de réseau.")},
        {3027, QStringLiteral("Impossible de mettre à jour. Base de données ou objet en lecture seule.")},
        {3034, QStringLiteral("Vous avez tenté de valider ou d'annuler une transaction sans l'avoir commencée.")},
        {3044, QStringLiteral("'|' n'est pas un chemin d'accès valide. Assurez-vous que le chemin d'accès est correctement orthographié et que vous êtes connecté au serveur sur lequel le fichier réside.")},
        {3045, QStringLiteral("Impossible d'utiliser '|' ; fichier déjà utilisé.")},
        {3048, QStringLiteral("Impossible d'ouvrir '|' : trop de bases de données sont déjà ouvertes. Fermez une fenêtre ou attendez la fin d'un traitement en cours, puis réessayez.")},
        {3046, QStringLiteral("Impossible d'enregistrer ; actuellement verrouillé par un autre utilisateur.")},
        {3051, QStringLiteral("Le moteur de base de données Microsoft Jet ne peut pas ouvrir le fichier '|'. Il est déjà ouvert en mode exclusif par un autre utilisateur, ou vous devez avoir l'autorisation de visualiser ses données.")},
        {3061, QStringLiteral("Trop peu de paramètres. | attendu.")},
        {3065, QStringLiteral("Impossible d'exécuter une requête Sélection.")},
        {3078, QStringLiteral("Le moteur de base de données Microsoft Jet ne peut pas trouver la table source ou la requête '|'. Assurez-vous qu'elle existe et que son nom est correctement orthographié.")},
        {3204, QStringLiteral("La base de données existe déjà.")},
        {3420, QStringLiteral("Objet non valide ou n'est plus défini.")},
        {3075, QStringLiteral("Erreur de syntaxe dans l'expression '|'.")},
        {3159, QStringLiteral("Signet non valide.")},
        {3163, QStringLiteral("Le champ est trop petit pour accepter le volume de données que vous avez tenté d'ajouter. Essayez d'insérer ou de coller moins de données.")},
        {3167, QStringLiteral("L'enregistrement est supprimé.")},
        {3200, QStringLiteral("L'enregistrement ne peut pas être supprimé ou modifié car la table '|' comprend des enregistrements connexes.")},
        {3201, QStringLiteral("Vous ne pouvez pas ajouter ou modifier un enregistrement car un enregistrement connexe est requis dans la table '|'.")},
        {3211, QStringLiteral("Le moteur de base de données n'a pas pu verrouiller la table '|' car elle est déjà utilisée par une autre personne ou un autre processus.")},
        {3218, QStringLiteral("Mise à jour impossible ; actuellement verrouillé.")},
        {3246, QStringLiteral("La transaction en cours a été annulée par le moteur de base de données : aucune écriture n'est faite avant sa fin.")},
        {3251, QStringLiteral("Opération non autorisée pour ce type d'objet.")},
        // The station holding the lock is not known here: the text names none, so that callers
        // looking for "ordinateur '...'" say "un autre poste".
        {3260, QStringLiteral("Mise à jour impossible ; actuellement verrouillé par un autre utilisateur.")},
        {3262, QStringLiteral("Impossible de verrouiller la table ; actuellement utilisée par un autre utilisateur.")},
        {3265, QStringLiteral("Élément non trouvé dans cette collection.")},
        {3270, QStringLiteral("Propriété non trouvée.")},
        {3280, QStringLiteral("Impossible de supprimer un champ faisant partie d'un index ou nécessaire au système.")},
        {3314, QStringLiteral("Le champ '|' ne peut pas contenir une valeur Null car la propriété Required de ce champ est définie à True. Entrez une valeur dans ce champ.")},
        {3315, QStringLiteral("Le champ '|' ne peut pas être une chaîne de longueur nulle.")},
        {3343, QStringLiteral("Format de base de données '|' non reconnu.")},
        {3349, QStringLiteral("Dépassement de capacité du champ numérique.")},
        {3356, QStringLiteral("Vous avez tenté d'ouvrir une base de données déjà ouverte en mode exclusif par l'utilisateur '|' sur l'ordinateur '|'. Réessayez lorsque la base de données sera disponible.")},
        {3079, QStringLiteral("Le champ spécifié '|' peut faire référence à plusieurs tables de la clause FROM de votre instruction SQL.")},
        {3283, QStringLiteral("La clé primaire existe déjà.")},
        {3367, QStringLiteral("Impossible d'ajouter. Un objet portant ce nom existe déjà dans la collection.")},
        {3421, QStringLiteral("Erreur de conversion de type de données.")},
        {3800, QStringLiteral("'|' n'est pas un index de cette table.")},
    };
    // An unknown number, such as 9999, yields "Erreur du moteur de base de données n° 9999.",
    // which has no placeholder. Any arguments given with it are then dropped by the loop.
    QString text = texts.value(number, QStringLiteral("Erreur du moteur de base de données n° %1.").arg(number));
    qsizetype at = 0;
    // Each argument takes the next placeholder. Arguments beyond the number of placeholders are
    // ignored once the search finds no more "|".
    for (const QString& a : args) {
        // The search starts at the end of the last inserted argument, not at the start of the
        // text. So in 3356 with {"A", "B"}, "A" fills the first "|" and "B" the second.
        at = text.indexOf(QLatin1Char('|'), at);
        if (at < 0)
            break;
        // Replaces the one "|" character found by the whole argument, which may be of any length,
        // empty included.
        text.replace(at, 1, a);
        // Steps past the inserted argument so that the next search begins after it.
        at += a.size();
    }
    // Removes the placeholders that no argument filled. With no arguments, 3024 becomes "Fichier
    // '' introuvable." rather than showing a bare "|".
    text.replace(QLatin1Char('|'), QString());
    return text;
}

// Throws the engine error and never returns, as the header's [[noreturn]] requires. Callers branch
// on the number it carries.
void raise(int number, const QStringList& args)
{
    // The error carries the number, the filled French text and "DAO.Database" as its source, so
    // code catching vb::RuntimeError can tell engine errors by number.
    throw vb::RuntimeError(number, errorText(number, args), QStringLiteral("DAO.Database"));
}

} // namespace fo::dao
