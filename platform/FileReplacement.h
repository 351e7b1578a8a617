#pragma once

#include <QByteArray>

#include <sys/stat.h>

// Makes `bytes` the whole content of the regular file at `path` (a real path, no
// link), or of a new file there when `old` is null. The new content is written
// beside it and renamed over it, so a crash leaves the old content or the new, and
// it keeps the old file's owner, group and mode. A file with other names (hard
// links), or whose owner this process cannot give a new file, is rewritten where it
// is instead, so that every name still shows the same content and the owner stays;
// so is one in a directory where this process may not make a file.
// Returns 0, or the errno of the step that could not be done.
int replaceFileContent(const QByteArray& path, const struct stat* old, const QByteArray& bytes);
