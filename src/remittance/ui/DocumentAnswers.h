// What every remittance document asks its host beyond its own items: the amount conversions
// and, for a company working in Franc and Euro only, the parity handed to the run.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QComboBox;
class QWidget;

namespace fo::report {
struct EditionRequest;
}

namespace fo::remittance {

class CashCount;

// Messages 12 (an amount of a due date or payment in Euro) and 13 (Franc/Euro); nullopt for
// any other message.
std::optional<vb::Variant> ConversionAnswer(qint16 Msg, const std::vector<vb::Variant>& ARG);

// Messages 2 ("ESTOK": whether line k of notes or coins was counted, which becomes the current
// line) and 3 (items 200 to 209 of the current line, `CashDocumentItem`) of a cash document;
// nullopt for any other.
std::optional<vb::Variant> CashCountAnswer(
    const CashCount& count, int& current, qint16 Msg, const std::vector<vb::Variant>& ARG);

// The Franc/Euro rate and whether the company works in Francs, unless several currencies are
// kept.
void PassFrancEuroRate(report::EditionRequest& request);

// An amount as the grids and fields show it: the company's amount format ("15 989,40").
QString MoneyText(vb::Currency amount);

} // namespace fo::remittance


namespace fo::remittance {

// The outputs of a remittance document the user may choose ("&Ecran", "&Imprimante Soignée",
// "Imprimante &Rapide" as "E", "I", "R"), from the user's allowed outputs; the screen always.
void FillOutputChoice(QComboBox* choice);

// Runs a handler of window; a run-time error goes to the error report under the tag (after the
// window's title when the tag begins with a blank) and closes the window when fatal, unless the
// window is still being built. False when an error was caught.
bool Guarded(QWidget* window, const QString& tag, const std::function<void()>& handler, bool closeWhenFatal = true);

// "Valider" (F2) and "Quitter" (Escape) at the right of a new row of layout: Valider runs validate
// guarded under the tag, Quitter closes the window.
void AddValidateQuitRow(QWidget* window, QBoxLayout* layout, const QString& tag, const std::function<void()>& validate);

} // namespace fo::remittance
