/*
 * Writes and checks request lines such as "toggle 81234\n": a verb and the sending time in
 * milliseconds. The receiver takes a line with takeLine(), reads its time with sentAt() and judges
 * its age with stillWaits().
 */
#include "app/RequestLine.h"

#include <algorithm>
#include <time.h>

namespace LocalRequests {

qint64 now()
{
    // The monotonic clock is shared by all processes and unmoved by setting the time, so sender
    // and receiver can compare.
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

QByteArray requestLine(const QByteArray& verb, qint64 sentAt)
{
    return verb + ' ' + QByteArray::number(sentAt) + '\n';
}

std::optional<qint64> sentAt(const QByteArray& line, const QByteArray& verb)
{
    // The 3 are the space, at least one digit and the newline; the size is checked before the
    // index is used.
    if (!line.startsWith(verb) || line.size() < verb.size() + 3 || line[verb.size()] != ' ' || !line.endsWith('\n'))
        return std::nullopt;
    const QByteArrayView digits = QByteArrayView(line).sliced(verb.size() + 1).chopped(1);
    // No sign, no spaces, no leading zero: the one way a client writes a time.
    const bool canonical = (digits.size() == 1 || digits[0] != '0') &&
                           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    bool isNumber = false;
    // Twenty digits can pass the check above yet overflow; isNumber is then false.
    const qint64 time = canonical ? digits.toLongLong(&isNumber) : 0;
    if (!isNumber)
        return std::nullopt;
    return time;
}

bool stillWaits(qint64 sentAt)
{
    const qint64 waited = now() - sentAt;
    // A negative age, a time still to come, is refused too.
    return waited >= 0 && waited <= AnswerWait.count();
}

bool isFreshRequest(const QByteArray& line, const QByteArray& verb)
{
    const std::optional<qint64> time = sentAt(line, verb);
    return time && stillWaits(*time);
}

void boundReading(LocalSocket& peer)
{
    // One byte over the limit, or takeLine could never see more than MaxLine waiting and would
    // call an overlong line partial.
    peer.setReadBufferSize(MaxLine + 1);
}

Received takeLine(LocalSocket& peer)
{
    if (!peer.canReadLine())
        return {peer.bytesAvailable() > MaxLine ? Received::Kind::Overlong : Received::Kind::Partial, {}};
    QByteArray line = peer.readLine(MaxLine + 1);
    if (!line.endsWith('\n'))
        return {Received::Kind::Overlong, {}};
    return {Received::Kind::Line, std::move(line)};
}

} // namespace LocalRequests
