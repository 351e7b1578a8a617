// Any bytes at all, sent in pieces to a request socket of the window: what the
// window takes from the connection is decided by the bytes alone, never by how
// they were cut up on the way; it never holds more than one request line can be;
// a line it takes is the first one, whole, and no longer than the bound; and a line
// it would carry out is exactly what a client writes, for a client still waiting.
//
// The first byte chooses the verb and how the rest is cut; the next eight are a
// time, which must come back from the request line written with it.
#include "app/RequestLine.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/socket.h>
#include <unistd.h>

using namespace LocalRequests;

namespace {

void require(bool holds)
{
    if (!holds)
        std::abort();
}

// What the window must make of `sent`, however it came.
Received::Kind expected(QByteArrayView sent)
{
    const qsizetype end = sent.indexOf('\n');
    if (end >= 0 && end + 1 <= MaxLine + 1)
        return Received::Kind::Line;
    return sent.size() > MaxLine ? Received::Kind::Overlong : Received::Kind::Partial;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The socket's notifiers need the thread's event dispatcher.
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return 0;
    const QByteArray verb = data[0] & 1 ? "toggle" : "show";
    const int cut = 1 + (data[0] >> 1);
    qint64 time = 0;
    std::memcpy(&time, data + 1, sizeof time);
    time &= std::numeric_limits<qint64>::max();
    require(sentAt(requestLine(verb, time), verb) == time);

    // No more than the window may need to decide: a line's bound and its end.
    const QByteArrayView stream = QByteArrayView(data + 9, qsizetype(size - 9)).first(std::min<qsizetype>(qsizetype(size - 9), 4 * MaxLine));
    int ends[2];
    require(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) == 0);
    LocalSocket window(FileDescriptor(ends[0]), nullptr);
    FileDescriptor client(ends[1]);
    boundReading(window);

    Received received{Received::Kind::Partial, {}};
    qsizetype sent = 0;
    for (qsizetype piece = 1; received.kind == Received::Kind::Partial && window.isConnected(); ++piece) {
        if (sent < stream.size()) {
            const qsizetype length = std::min<qsizetype>(1 + (cut * piece) % 23, stream.size() - sent);
            require(::write(client.get(), stream.data() + sent, size_t(length)) == length);
            sent += length;
        } else {
            client = FileDescriptor();
        }
        window.waitForReadyRead(0);
        require(window.bytesAvailable() <= MaxLine + 1);
        received = takeLine(window);
    }

    const QByteArrayView whole = stream.first(sent);
    require(received.kind == expected(whole));
    if (received.kind != Received::Kind::Line)
        return 0;
    require(received.line == whole.first(whole.indexOf('\n') + 1));
    if (const std::optional<qint64> at = sentAt(received.line, verb))
        require(requestLine(verb, *at) == received.line);
    if (isFreshRequest(received.line, verb))
        require(stillWaits(*sentAt(received.line, verb)));
    return 0;
}
