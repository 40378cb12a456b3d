// The workbook library (libxlsxwriter), opened at its first use: the program starts without it.
#pragma once

#include "platform/win/LateLibrary.h"

#include <xlsxwriter.h>

namespace fo::lists {

win::LateLibrary& workbookLibrary();

} // namespace fo::lists

#define FO_XLSX(function) FO_LATE_FUNCTION(fo::lists::workbookLibrary, function)
