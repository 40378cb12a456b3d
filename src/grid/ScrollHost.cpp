// Defaults of the host operations: missing required ones fail as a call on a missing member did.
#include "grid/ScrollHost.h"

#include "platform/vb/RuntimeError.h"

namespace fo::grid {

namespace {

// Raises run-time error 438 with the French message and the operation's name as its third
// argument; being [[noreturn]] lets each non-void default below end without a return statement.
[[noreturn]] void missing(const char* operation)
{
    throw fo::vb::RuntimeError(
        438, QStringLiteral("Propriété ou méthode non gérée par cet objet"), QString::fromLatin1(operation));
}

} // namespace

bool ScrollHost::DescriptionColonne(const QString&, Colonne&, const QString&)
{
    missing("DescriptionColonne");
}

void ScrollHost::CelluleGotFocus(const QString&)
{
    missing("CelluleGotFocus");
}
int ScrollHost::CelluleLostFocus(const QString&)
{
    missing("CelluleLostFocus");
}
void ScrollHost::LigneGotFocus(const QString&)
{
    missing("LigneGotFocus");
}
bool ScrollHost::LigneLostFocus(const QString&)
{
    missing("LigneLostFocus");
}
void ScrollHost::SetFormatCol(const QString&, int, Colonne&)
{
    missing("SetFormatCol");
}
void ScrollHost::Setformatligne(const QString&, double)
{
    missing("Setformatligne");
}
// Tolerant default: a host that does not override SortieScroll makes the grid's exit a no-op
// instead of an error.
void ScrollHost::SortieScroll(const QString&) { }
void ScrollHost::RetourEntete2(const QString&)
{
    missing("RetourEntete2");
}
void ScrollHost::ForcerSortie(const QString&)
{
    missing("ForcerSortie");
}

QString ScrollHost::SimpleClick(const QString&, const QString&, double)
{
    missing("SimpleClick");
}

void ScrollHost::DessineRessource(
    const QString&, QPainter*, const QString&, const fo::vb::Variant&, int, int, int, int)
{
    missing("DessineRessource");
}

// ParamCharge, TriScroll and AvertirTriScroll are tolerant as well: their empty bodies let the
// grid call them on any host without raising 438.
void ScrollHost::ParamCharge(const QString&) { }
void ScrollHost::TriScroll(const QString&, const QString&, const QString&, bool) { }
void ScrollHost::AvertirTriScroll(const QString&, const QString&) { }
void ScrollHost::ModificationColonnage(const QString&)
{
    missing("ModificationColonnage");
}

QString ScrollHost::GetLibelle(const QString&, const QString&, const fo::vb::Variant&)
{
    missing("GetLibelle");
}

// Tolerant default: events of complement fields are ignored by a host that does not handle them.
void ScrollHost::EvenementDansComplement(const QString&, int, const fo::vb::Variant&, const fo::vb::Variant&)
{
}

} // namespace fo::grid
