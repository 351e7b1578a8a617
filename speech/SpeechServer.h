#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The speech-dispatcher server behind the library's default address (or the one
// SPEECHD_ADDRESS names).
namespace SpeechServer {

// The unix socket the library connects to; none when the address is not a unix socket.
std::optional<QByteArray> socketPath();

bool installed();

// Starts a server on that socket in a session and process group of its own: the
// library's own autospawn leaves the synthesis modules in this program's group, where
// Ctrl+C or a closed terminal kills them and leaves a server that accepts every name
// and speaks none. An already running server is left as it is. Returns why it could
// not be started, if it could not.
std::optional<QString> start(const QByteArray& socket);

// Stops the server listening on that socket (one of this user's only), whatever
// program started it: a server whose voice has gone is of no use to anybody.
void stop(const QByteArray& socket);

} // namespace SpeechServer
