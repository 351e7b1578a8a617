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
// Each byte is looked at once, and what it keeps is bounded: a peer that sends a line
// without an end, or a message without a last line, is not a speech server.
class SsipReader {
public:
    // Far above anything a server says: a voice list of every language is some
    // thousands of short lines.
    static constexpr qsizetype MaxLine = 16 * 1024;
    static constexpr qsizetype MaxMessage = 4 * 1024 * 1024;

    void append(const QByteArray& bytes);
    // The next complete message, if one has arrived; a malformed or oversized one
    // ends in a message with code 0, for the caller to take as a broken link.
    std::optional<SsipMessage> next();

private:
    QByteArray buffer;
    // Where the unread part of the buffer begins, and how far it has been searched
    // for a line's end: a voice list is thousands of lines, and moving the rest up
    // or searching it again after each would take the square of its length.
    qsizetype read = 0;
    qsizetype searched = 0;
    SsipMessage partial;
    qsizetype partialBytes = 0;
    bool broken = false;
};
