#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

// The speech-dispatcher server behind the library's default address (or the one
// SPEECHD_ADDRESS names).
namespace SpeechServer {

// The unix socket the library connects to; none when the address is not a unix socket.
std::optional<QByteArray> socketPath();

bool installed();

// Whether a server listens on that socket; one that is shutting down stops listening first.
bool listening(const QByteArray& socket);

// Whether a server on that socket answers a request within the bound: one that is
// shutting down may still accept connections and then never answer.
bool answers(const QByteArray& socket, std::chrono::milliseconds bound);

// Starts a server on that socket in a session and process group of its own: the
// library's own autospawn leaves the synthesis modules in this program's group, where
// Ctrl+C or a closed terminal kills them and leaves a server that accepts every name
// and speaks none. An already running server is left as it is. Returns why it could
// not be started, if it could not.
std::optional<QString> start(const QByteArray& socket);

// Stops the server listening on that socket, or the one stuck on it while shutting
// down (this user's only), whatever program started it: a server whose voice has
// gone, or that no longer answers, is of no use to anybody.
void stop(const QByteArray& socket);

} // namespace SpeechServer
