// The report runtime's part of the program's set-up: the devices, the printers and the folders
// the runs use.
#pragma once

#include <QString>

class QWidget;

namespace fo::report {

// The file dialog naming a PDF document: the suggested path in, the chosen one out (with its
// ".pdf"), empty when the user gave up.
QString ChoosePdfFile(QWidget* parent, const QString& suggested);

// Installs the Qt devices, the printer list and the script interpreter (its FORM prompts asked in
// input boxes) into the report services, and registers the
// window "ConvRubr" (menu "&Convrubr") with the windows opened by name. The catalogue and the
// fax pages are looked for in the data folder when no other folder was set.
void InstallReportWindows();

} // namespace fo::report
