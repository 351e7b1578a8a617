#include "SettingsDirectory.h"

#include "VoiceSetting.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString userConfigDirectory(const QProcessEnvironment& environment)
{
    const QString configured = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::cleanPath(environment.value(QStringLiteral("HOME")) + QStringLiteral("/.config"));
}

} // namespace

QString SettingsDirectory(const QString& programDirectory, const QString& installedDirectory,
                          const QProcessEnvironment& environment)
{
    if (QFileInfo::exists(programDirectory + VoiceSetting::FileName))
        return programDirectory;
    // Even root, who may write there, must not leave a file among the system's programs.
    if (programDirectory != installedDirectory && QFileInfo(programDirectory).isWritable())
        return programDirectory;
    return userConfigDirectory(environment) + QStringLiteral("/rollcall/");
}
