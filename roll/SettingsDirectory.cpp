#include "roll/SettingsDirectory.h"

#include "roll/VoiceSetting.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

QString userConfigDirectory(const QProcessEnvironment& environment)
{
    const QString configured = environment.value(u"XDG_CONFIG_HOME"_s);
    if (QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::cleanPath(environment.value(u"HOME"_s) + u"/.config"_s);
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
    return userConfigDirectory(environment) + u"/rollcall/"_s;
}
