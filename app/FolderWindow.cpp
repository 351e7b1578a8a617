#include "app/FolderWindow.h"

#include "app/LocalRequests.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <utility>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Verb = "show";

// Holds the claim for the window's lifetime, and closes the socket before the lock goes.
class FolderClaim final : public QObject {
public:
    FolderClaim(QWidget* window, const QString& socketPath, FileDescriptor lock)
        : QObject(window), lock(std::move(lock))
    {
        const LocalServer::Listening listening = LocalRequests::serve(socketPath, Verb, window, [window] {
            window->showNormal();
            window->raise();
            window->activateWindow();
        });
        server = listening.server;
        if (!server)
            LocalRequests::tellNotListening(window,
                                            {u"在这个文件夹里再次启动时，无法把这个窗口提到前面"_s,
                                             "a second start in this folder cannot bring this window to the front"},
                                            socketPath, listening.error);
    }
    ~FolderClaim() override { delete server; }

private:
    FileDescriptor lock;
    LocalServer* server = nullptr;
};

} // namespace

namespace FolderWindow {

QString socketPath()
{
    // The folder by its identity, not by a name: a link to it, or a bind mount of it,
    // reaches the same device and inode. Both stay the same while the system runs,
    // which is as long as the runtime directory keeps the socket.
    struct stat folder {};
    if (::stat(".", &folder) != 0 || folder.st_nlink == 0)
        return {};
    const QByteArray identity =
        QByteArray::number(quint64(folder.st_dev)) + ' ' + QByteArray::number(quint64(folder.st_ino));
    const QByteArray key = QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex();
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u"/rollcall-folder-"_s +
           QString::fromLatin1(key.left(32));
}

FileLock claim(const QString& path)
{
    return path.isEmpty() ? FileLock() : LocalRequests::takeOwnership(path);
}

void serve(QWidget* window, const QString& path, FileDescriptor claim)
{
    new FolderClaim(window, path, std::move(claim));
}

int handOver(const QString& path)
{
    // The window that holds the claim may still be starting, and not listen yet.
    QDeadlineTimer deadline(LocalRequests::AnswerWait);
    for (;;) {
        const LocalRequests::Sent sent = LocalRequests::send(path, Verb);
        if (sent == LocalRequests::Sent::Answered)
            return 0;
        if (sent == LocalRequests::Sent::NoAnswer || deadline.hasExpired())
            break;
        QThread::msleep(100);
    }
    std::fputs("rollcall: a rollcall window is already open in this folder, but it does not answer\n", stderr);
    return 1;
}

} // namespace FolderWindow
