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
constexpr std::chrono::milliseconds RetryAfter{300};

// Listens for the button while this window owns the socket; otherwise stays
// connected to the window that does, which never answers, so that the end of that
// connection tells when it has gone.
class ToggleListener final : public QObject {
public:
    explicit ToggleListener(QAbstractButton* button) : QObject(button), button(button) { takeOver(); }
    // The socket goes before the lock does: the next owner's socket must not be
    // removed by this one's.
    ~ToggleListener() override { delete server; }

private:
    void takeOver()
    {
        FileLock taken = LocalRequests::takeOwnership(RemoteToggle::socketPath());
        if (taken.descriptor.isOpen()) {
            ownership.emplace(std::move(taken.descriptor));
            server = LocalRequests::serve(RemoteToggle::socketPath(), Verb, button, [button = button] { button->click(); });
            return;
        }
        // Where no lock can be made, no window can listen either.
        if (!taken.heldElsewhere)
            return;
        owner = new LocalSocket(this);
        connect(owner, &LocalSocket::disconnected, this, &ToggleListener::ownerGone);
        connect(owner, &LocalSocket::failed, this, &ToggleListener::ownerGone);
        owner->connectToServer(RemoteToggle::socketPath());
    }

    // Also when the owner is about to listen but does not yet: then it is tried again.
    void ownerGone()
    {
        if (!owner)
            return;
        owner->disconnect(this);
        owner->deleteLater();
        owner = nullptr;
        QTimer::singleShot(RetryAfter, this, &ToggleListener::takeOver);
    }

    QAbstractButton* button;
    std::optional<FileDescriptor> ownership;
    LocalServer* server = nullptr;
    LocalSocket* owner = nullptr;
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
