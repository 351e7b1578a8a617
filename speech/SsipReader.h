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
    void append(const QByteArray& bytes) { buffer += bytes; }
    // The next complete message, if one has arrived; a malformed line ends in one
    // with code 0, for the caller to take as a broken link.
    std::optional<SsipMessage> next();

private:
    QByteArray buffer;
    SsipMessage partial;
};
