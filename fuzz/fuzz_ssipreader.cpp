// Any bytes from a speech server, cut into pieces where the input says: the reader
// never fails, gives the same messages however the bytes were cut, keeps no line or
// message beyond its bounds, and says nothing more once it has said a peer is broken.
#include "speech/SsipReader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void require(bool holds)
{
    if (!holds)
        std::abort();
}

std::vector<SsipMessage> readAll(const QByteArray& bytes, size_t piece)
{
    SsipReader reader;
    std::vector<SsipMessage> messages;
    bool broken = false;
    for (qsizetype at = 0; at < bytes.size(); at += qsizetype(piece)) {
        reader.append(bytes.mid(at, qsizetype(piece)));
        while (const std::optional<SsipMessage> message = reader.next()) {
            require(!broken);
            broken = message->code == 0;
            qsizetype size = message->text.size();
            for (const QByteArray& line : message->data) {
                require(line.size() <= SsipReader::MaxLine);
                size += line.size() + 2;
            }
            require(size <= SsipReader::MaxMessage);
            messages.push_back(*message);
        }
    }
    return messages;
}

bool same(const std::vector<SsipMessage>& a, const std::vector<SsipMessage>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].code != b[i].code || a[i].data != b[i].data || a[i].text != b[i].text)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte says how the rest is cut in transit.
    const size_t piece = size_t(data[0] % 16) + 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    require(same(readAll(bytes, size_t(bytes.size()) + 1), readAll(bytes, piece)));
    return 0;
}
