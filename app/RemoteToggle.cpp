#include "app/RemoteToggle.h"

#include "app/LocalRequests.h"

#include <QAbstractButton>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Verb = "toggle";
// While another window owns the socket, its lock is tried this often: the system
// tells nobody when a lock is let go.
constexpr std::chrono::milliseconds OwnerCheck{1000};

// Listens for the button while this window owns the socket; otherwise takes it over
// once the window that owns it has gone.
class ToggleListener final : public QObject {
public:
    explicit ToggleListener(QAbstractButton* button) : QObject(button), button(button)
    {
        ownerCheck.setInterval(OwnerCheck);
        connect(&ownerCheck, &QTimer::timeout, this, &ToggleListener::takeOver);
        takeOver();
    }
    // The socket goes before the lock does: the next owner's socket must not be
    // removed by this one's.
    ~ToggleListener() override { delete server; }

private:
    void takeOver()
    {
        FileLock taken = LocalRequests::takeOwnership(RemoteToggle::socketPath());
        if (taken.heldElsewhere) {
            ownerCheck.start();
            return;
        }
        ownerCheck.stop();
        const LocalRequests::Missing missing{u"快捷键 rollcall --toggle 按不了这个窗口的“开始”"_s,
                                             "rollcall --toggle cannot press this window's start button"};
        // Where no lock can be made, no window can listen either.
        if (!taken.descriptor.isOpen()) {
            LocalRequests::tellNotListening(button->window(), missing, RemoteToggle::socketPath() + u".lock"_s,
                                            taken.error);
            return;
        }
        ownership.emplace(std::move(taken.descriptor));
        const LocalServer::Listening listening =
            LocalRequests::serve(RemoteToggle::socketPath(), Verb, button, [button = button] { button->click(); });
        server = listening.server;
        if (!server)
            LocalRequests::tellNotListening(button->window(), missing, RemoteToggle::socketPath(), listening.error);
    }

    QAbstractButton* button;
    QTimer ownerCheck{this};
    std::optional<FileDescriptor> ownership;
    LocalServer* server = nullptr;
};

} // namespace

namespace RemoteToggle {

QString socketPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u"/rollcall-toggle"_s;
}

void listen(QAbstractButton* button)
{
    new ToggleListener(button);
}

int send()
{
    switch (LocalRequests::send(socketPath(), Verb)) {
    case LocalRequests::Sent::Answered:
        return 0;
    case LocalRequests::Sent::NoListener:
        std::fputs("rollcall --toggle: no rollcall window of this user is running\n", stderr);
        return 1;
    case LocalRequests::Sent::NoAnswer:
        break;
    }
    std::fputs("rollcall --toggle: the running rollcall did not answer\n", stderr);
    return 1;
}

} // namespace RemoteToggle
