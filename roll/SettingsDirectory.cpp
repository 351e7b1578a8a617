#include "roll/SettingsDirectory.h"

#include "roll/Failure.h"
#include "roll/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The home directory the password database lists for this user, if any.
std::optional<QString> listedHome()
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    // The entry's strings go in the buffer; a long entry asks for a larger one.
    for (std::vector<char> buffer(1024); buffer.size() <= 1024 * 1024; buffer.resize(buffer.size() * 2)) {
        const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE)
            continue;
        if (error != 0 || !found || !found->pw_dir)
            return std::nullopt;
        return QFile::decodeName(found->pw_dir);
    }
    return std::nullopt;
}

// $HOME, or where the password database says when a shell or service left it unset.
std::optional<QString> homeDirectory(const QProcessEnvironment& environment)
{
    const QString home = environment.value(u"HOME"_s);
    if (!home.isEmpty())
        return home;
    const std::optional<QString> listed = listedHome();
    // A relative entry would follow the working directory; the root is nobody's own.
    if (!listed || !QDir::isAbsolutePath(*listed) || QDir::cleanPath(*listed) == u"/"_s)
        return std::nullopt;
    return listed;
}

QString userConfigDirectory(const QProcessEnvironment& environment)
{
    const QString configured = environment.value(u"XDG_CONFIG_HOME"_s);
    if (QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    const std::optional<QString> home = homeDirectory(environment);
    if (!home)
        throw Failure(u"Unable to find a home directory for the settings: HOME is not set, and the password "
                      "database lists none for user ID %1"_s.arg(::geteuid()));
    return QDir::cleanPath(*home + u"/.config"_s);
}

} // namespace

QString SettingsDirectory(const QString& programDirectory, const QString& installedDirectory,
                          const QProcessEnvironment& environment)
{
    if (QFileInfo::exists(programDirectory + Settings::FileName))
        return programDirectory;
    // Even root, who may write there, must not leave a file among the system's programs.
    if (programDirectory != installedDirectory && QFileInfo(programDirectory).isWritable())
        return programDirectory;
    return userConfigDirectory(environment) + u"/rollcall/"_s;
}
