// Full name of a shared file of the data folder, found whatever the case of its name on disk.
#pragma once

#include <QString>

namespace fo::core {

QString DataFolderFile(const QString& dataFolder, const QString& name);

} // namespace fo::core
