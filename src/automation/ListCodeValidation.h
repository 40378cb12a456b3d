// The list-code check lives with the record classes; the automation side keeps its names.
#pragma once

#include "business/ListCodeValidation.h"

namespace fo::automation {

using business::ListCodeEntry;
using business::ValidateListCode;

} // namespace fo::automation
