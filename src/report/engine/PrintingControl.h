// Stopping the report output in progress (called after every reported error and at shutdown).
#pragma once

namespace fo::report {

// Harmless when nothing prints: clears the runtime's abort and printing flags and the
// list-printing flag, and asks any running output to stop at its next page.
void AbortPrinting();

// True after AbortPrinting until the next report starts (ClearAbort).
bool PrintingAborted();
void ClearAbort();

} // namespace fo::report
