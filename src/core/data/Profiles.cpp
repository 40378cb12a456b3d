// Profile helpers over the private-profile layer.
#include "core/data/Profiles.h"

#include "core/state/ProgramState.h"
#include "platform/win/PathResolver.h"
#include "platform/win/PrivateProfile.h"

#include <QFileInfo>

namespace fo::core {

QString ReadProfile(const QString& file, const QString& section, const QString& key)
{
    if (file.isEmpty())
        return {};
    return win::PrivateProfile(file).read(section, key);
}

void WriteProfile(const QString& file, const QString& section, const QString& key, const QString& value)
{
    if (file.isEmpty())
        return;
    win::PrivateProfile(file).write(section, key, value);
}

void DeleteIniKey(const QString& file, const QString& section, const QString& key)
{
    if (file.isEmpty())
        return;
    win::PrivateProfile(file).removeKey(section, key);
}

QString ReadIni(const QString& section, const QString& key)
{
    return ReadProfile(programState().applicationProfile, section, key);
}

void WriteIni(const QString& section, const QString& key, const QString& value)
{
    WriteProfile(programState().applicationProfile, section, key, value);
}

void WriteIni(const QString& section, const QString& key, qint64 value)
{
    WriteIni(section, key, QString::number(value));
}

QString ReadCompanyIni(const QString& section, const QString& key)
{
    return ReadProfile(programState().companyProfile, section, key);
}

void WriteCompanyIni(const QString& section, const QString& key, const QString& value)
{
    WriteProfile(programState().companyProfile, section, key, value);
}

void WriteCompanyIni(const QString& section, const QString& key, qint64 value)
{
    WriteCompanyIni(section, key, QString::number(value));
}

bool PathExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString MakeTempFileName(const QString& prefix)
{
    return win::PathResolver::createTempFile(prefix);
}

} // namespace fo::core
