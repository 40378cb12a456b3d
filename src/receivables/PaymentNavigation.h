// The walks of automation clients over the payments of a third party or of a document, and the
// move of a document's payments to another document. Messages are off; each returns true when
// a payment was found and the object initialised on it.
#pragma once

#include <QString>

namespace fo::receivables {

class ClsReg;

// An application code or a source letter, as a source letter.
QString NavigationLetter(const QString& appProv);

bool Lit(ClsReg& reg, const QString& appProv, const QString& provFic, const QString& typeTiers, const QString& idRgl,
    qint32 idNumRgl = 0);
bool LitFirst(ClsReg& reg, const QString& appProv, const QString& typeTiers, const QString& codeTiers);
// The payment after idNumRgl of the third party (its first when idNumRgl is not found); idNumRgl
// receives the number found. With a list attached, the list moves instead.
bool SUIVANT(ClsReg& reg, const QString& appProv, const QString& typeTiers, const QString& codeTiers, qint32& idNumRgl);
bool LitSuivant(ClsReg& reg, const QString& appProv, const QString& typeTiers, const QString& codeTiers, qint32& idNumRgl);
bool Precedent(ClsReg& reg);

// The same walks within one document (type, document kind and reference).
bool LitFirstDranvel(ClsReg& reg, const QString& typeTiers, const QString& provFic, const QString& refDoc);
bool SuivantDranvel(ClsReg& reg, const QString& typeTiers, const QString& provFic, const QString& refDoc, qint32& idNumRgl);
bool LitSuivantDranvel(
    ClsReg& reg, const QString& typeTiers, const QString& provFic, const QString& refDoc, qint32& idNumRgl);

// Moves every payment of one document to another; false when a write failed.
bool BasculeVersAutrePiece(ClsReg& reg, const QString& appProv, const QString& codeTiers, const QString& typeTiers,
    const QString& typePieceOrig, const QString& typePieceDest, const QString& numGestOrig, const QString& numGestDest);

} // namespace fo::receivables
