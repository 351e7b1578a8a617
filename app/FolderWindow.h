#pragma once

#include "app/LocalRequests.h"
#include "platform/FileDescriptor.h"

#include <QString>

class QWidget;

// One window per folder. Two windows on one class list would each keep a round of
// its own, and each save would lose the other's calls; so a second start in the
// folder of an open window brings that window to the front, and ends.
namespace FolderWindow {

// The socket of the window of the current directory, named by the directory's
// device and inode; empty when the directory was deleted, where there is no list
// to share. The lock file is beside it, named after it.
QString socketPath();

// This process's claim on the folder: the lock that makes its window the folder's
// one. Where the folder is unknown, or no lock can be made, there is nothing to
// claim, and the window opens without one.
FileLock claim(const QString& socketPath);

// Brings the window to the front whenever a second start asks, for as long as the
// claim is held, which is as long as the window lives. Where it cannot listen it says why.
void serve(QWidget* window, const QString& socketPath, FileDescriptor claim);

// What a second start does: asks the folder's window to come forward; its exit status.
int handOver(const QString& socketPath);

} // namespace FolderWindow
