// Profile helpers over the private-profile layer.
#include "core/data/Profiles.h"

#include "core/state/ProgramState.h"
#include "platform/win/PathResolver.h"
#include "platform/win/PrivateProfile.h"

#include <QFileInfo>

namespace fo::core {

QString ReadProfile(const QString& file, const QString& section, const QString& key)
{
    // An empty file name reads as an empty value without touching the profile layer.
    if (file.isEmpty())
        return {};
    return win::PrivateProfile(file).read(section, key);
}

win::IoStatus WriteProfile(const QString& file, const QString& section, const QString& key, const QString& value)
{
    // No profile (no company open): nothing to write, as before.
    if (file.isEmpty())
        return win::IoStatus::done();
    return win::PrivateProfile(file).write(section, key, value);
}

void DeleteIniKey(const QString& file, const QString& section, const QString& key)
{
    // An empty file name deletes nothing.
    if (file.isEmpty())
        return;
    win::PrivateProfile(file).removeKey(section, key);
}

QString ReadIni(const QString& section, const QString& key)
{
    // The read goes through ReadProfile, so an empty application profile path gives an empty
    // value.
    return ReadProfile(programState().applicationProfile, section, key);
}

win::IoStatus WriteIni(const QString& section, const QString& key, const QString& value)
{
    return WriteProfile(programState().applicationProfile, section, key, value);
}

// The number is written as its decimal text; for example, 120 is stored as "120".
win::IoStatus WriteIni(const QString& section, const QString& key, qint64 value)
{
    return WriteIni(section, key, QString::number(value));
}

QString ReadCompanyIni(const QString& section, const QString& key)
{
    // Reads and writes on the company profile read empty and write nothing while companyProfile is
    // an empty path.
    return ReadProfile(programState().companyProfile, section, key);
}

win::IoStatus WriteCompanyIni(const QString& section, const QString& key, const QString& value)
{
    // The empty-path rule of WriteProfile applies, so this returns done when no company profile is
    // set.
    return WriteProfile(programState().companyProfile, section, key, value);
}

win::IoStatus WriteCompanyIni(const QString& section, const QString& key, qint64 value)
{
    return WriteCompanyIni(section, key, QString::number(value));
}

bool PathExists(const QString& path)
{
    // An empty path counts as missing without asking the file system.
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString MakeTempFileName(const QString& prefix)
{
    return win::PathResolver::createTempFile(prefix);
}

} // namespace fo::core
