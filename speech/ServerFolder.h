#pragma once

#include "platform/FileDescriptor.h"

#include <QString>

#include <optional>

// A fresh folder of this user's that only this process uses, for a private server's
// socket and pid file. A lock inside it is held for as long as the folder is in use,
// so that one left behind by a process killed outright, whose lock the system let go
// of, is known for no one's and removed at the next make.
class ServerFolder {
public:
    ServerFolder() = default;
    ~ServerFolder() { remove(); }

    ServerFolder(const ServerFolder&) = delete;
    ServerFolder& operator=(const ServerFolder&) = delete;

    // Makes one under `parent`, after removing the ones there that no process holds;
    // why it could not, if it could not.
    std::optional<QString> make(const QString& parent);
    void remove();
    QString path() const { return folder; }

private:
    QString folder;
    FileDescriptor lock;
};
