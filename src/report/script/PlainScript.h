// The statements a report script can run without the interpreter: one statement per line,
// printing blocks and managing pages ("IMPRIMER", "EJECTEPAGE", "PAGEDEF", "MODIFBLOC",
// "SELECTIMPRIMANTE"). Lists, variables and loops need the full interpreter.
#pragma once

#include "report/engine/ReportServices.h"

namespace fo::report {

class PlainScript : public ReportScript {
public:
    bool run(ReportEngine& engine, const QString& script) override;
};

} // namespace fo::report
