#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <optional>

// One complete message from a speech-dispatcher server: "NNN-data" lines, then a
// closing "NNN text" line. Codes 700 to 799 are events the server sends on its own.
struct SsipMessage {
    int code = 0;
    QByteArrayList data;
    QByteArray text;

    bool isEvent() const { return code >= 700 && code < 800; }
    bool isSuccess() const { return code >= 200 && code < 300; }
};

// Cuts the bytes a server sends into messages, however they were split in transit.
class SsipReader {
public:
    void append(const QByteArray& bytes);
    // The next complete message, if one has arrived; a malformed line ends in one
    // with code 0, for the caller to take as a broken link.
    std::optional<SsipMessage> next();

private:
    QByteArray buffer;
    // Where the unread part of the buffer begins: a voice list is thousands of lines,
    // and moving the rest up after each would take the square of its length.
    qsizetype read = 0;
    SsipMessage partial;
};
