// Where the designer finds the files shared by every company: "ParamRub.Dat" and the reference
// "PrmEdt.mdb" of the folder of the standard files.
#pragma once

#include <QString>

namespace fo::reportdesign {

// The folder of the standard files (the report services' own, else the data folder).
QString StandardFolder();
// A file of that folder, its name matched without regard to case; "" when it is not there.
QString StandardFile(const QString& name);

} // namespace fo::reportdesign
