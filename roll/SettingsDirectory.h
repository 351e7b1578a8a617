#pragma once

#include <QProcessEnvironment>
#include <QString>

// The directory that holds the settings file, ending in "/". A portable copy keeps
// it beside the program, as it always has: where the file is there already or the
// program's directory can be written. A copy in the directory it was installed to,
// or in one the user cannot write, keeps it per user in $XDG_CONFIG_HOME/rollcall/
// (~/.config/rollcall/ when that variable is unset, empty or not an absolute path).
// Without $HOME, ~ is the home the password database lists; when it lists none (or
// the root), throws Failure rather than put the file at the top of the file system.
QString SettingsDirectory(const QString& programDirectory, const QString& installedDirectory,
                          const QProcessEnvironment& environment);
