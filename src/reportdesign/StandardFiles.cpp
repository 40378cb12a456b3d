// The folder of the standard files.
#include "reportdesign/StandardFiles.h"

#include "core/state/ProgramState.h"
#include "platform/win/PathResolver.h"
#include "report/engine/ReportServices.h"

namespace fo::reportdesign {

// The report services' standard folder wins; when it is empty the program's data folder is used,
// and that may be empty too.
QString StandardFolder()
{
    const QString folder = report::reportServices().standardFolder;
    return folder.isEmpty() ? core::programState().dataFolder : folder;
}

QString StandardFile(const QString& name)
{
    const QString folder = StandardFolder();
    // With no folder nothing can be found, so "" is returned without resolving the name.
    if (folder.isEmpty())
        return {};
    const win::ResolvedPath resolved = win::PathResolver(folder).resolve(name);
    // A path comes back only when the resolution succeeded and the file exists; any other outcome
    // gives "".
    return resolved.ok && resolved.exists ? resolved.path : QString();
}

} // namespace fo::reportdesign
