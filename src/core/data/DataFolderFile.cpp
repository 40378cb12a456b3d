// Case-insensitive look-up of the data folder's shared files.
#include "core/data/DataFolderFile.h"

#include "platform/win/PathResolver.h"

#include <QDir>

namespace fo::core {

QString DataFolderFile(const QString& dataFolder, const QString& name)
{
    const win::ResolvedPath resolved = win::PathResolver(dataFolder).resolve(name);
    return resolved.ok ? resolved.path : QDir(dataFolder).filePath(name);
}

} // namespace fo::core
