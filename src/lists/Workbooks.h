// The workbook library (libxlsxwriter), opened at its first use: the program starts without it.
#pragma once

#include "platform/win/LateLibrary.h"

#include <xlsxwriter.h>

namespace fo::lists {

win::LateLibrary& workbookLibrary();

} // namespace fo::lists

// Each call site looks its function up once.
#define FO_XLSX(function) \
    ([] { \
        static const auto address = \
            fo::win::lateFunction<decltype(&::function)>(fo::lists::workbookLibrary(), #function); \
        return address; \
    }())
