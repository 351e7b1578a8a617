#include "speech/SsipReader.h"

void SsipReader::append(const QByteArray& bytes)
{
    if (broken)
        return;
    if (read > 0) {
        buffer.remove(0, read);
        searched -= read;
        read = 0;
    }
    buffer += bytes;
}

std::optional<SsipMessage> SsipReader::next()
{
    if (broken)
        return std::nullopt;
    for (;;) {
        // A CR at the end of what was searched may begin the next pair.
        const qsizetype end = buffer.indexOf("\r\n", std::max(read, searched - 1));
        if (end < 0) {
            searched = buffer.size();
            if (searched - read > MaxLine) {
                broken = true;
                return SsipMessage{};
            }
            return std::nullopt;
        }
        const qsizetype length = end - read;
        const QByteArray line = buffer.sliced(read, length);
        read = end + 2;
        searched = read;

        bool numeric = false;
        const int code = line.size() >= 4 ? line.first(3).toInt(&numeric) : 0;
        partialBytes += length + 2;
        // Three digits, never a sign or a space, as the server writes them.
        const bool coded = numeric && code >= 100 && (line[3] == '-' || line[3] == ' ');
        if (!coded || length > MaxLine || partialBytes > MaxMessage) {
            broken = true;
            partial = {};
            buffer.clear();
            read = searched = 0;
            return SsipMessage{};
        }
        if (line[3] == '-') {
            partial.data << line.sliced(4);
            continue;
        }
        SsipMessage message = std::move(partial);
        partial = {};
        partialBytes = 0;
        message.code = code;
        message.text = line.sliced(4);
        return message;
    }
}
