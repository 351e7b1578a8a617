#include "speech/SsipReader.h"

void SsipReader::append(const QByteArray& bytes)
{
    buffer.remove(0, read);
    read = 0;
    buffer += bytes;
}

std::optional<SsipMessage> SsipReader::next()
{
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n", read);
        if (end < 0)
            return std::nullopt;
        const QByteArray line = buffer.sliced(read, end - read);
        read = end + 2;

        bool numeric = false;
        const int code = line.size() >= 4 ? line.first(3).toInt(&numeric) : 0;
        if (!numeric || (line[3] != '-' && line[3] != ' ')) {
            partial = {};
            return SsipMessage{};
        }
        if (line[3] == '-') {
            partial.data << line.sliced(4);
            continue;
        }
        SsipMessage message = std::move(partial);
        partial = {};
        message.code = code;
        message.text = line.sliced(4);
        return message;
    }
}
