#pragma once

#include "platform/FileDescriptor.h"

#include <QString>

// An exclusive lock on a file of this user's, held for as long as its descriptor is
// open. The system lets go of it when its process ends, however it ends.
struct FileLock {
    FileDescriptor descriptor{}; // open: this process holds the lock
    bool heldElsewhere = false;  // another process does
    // Neither: the lock file cannot be made here, for this errno.
    int error = 0;
};

// Never waits for the lock.
FileLock lockFile(const QString& path);
