// The prompts of a report script's FORM block asked in the query parameters window.
#pragma once

#include "report/script/ScriptInterpreter.h"

#include <vector>

namespace fo::report {

// The prompt's type code: "DAT" 2, "NUM" 1, "TEX" 0, "MUL" 3, else its number (0 above 7).
int EditionPromptType(const QString& type);
// True when validated; each answer is the text typed, a date written out in full.
bool AskEditionParameters(std::vector<EditionPrompt>& prompts);
void InstallEditionPrompts();

} // namespace fo::report
