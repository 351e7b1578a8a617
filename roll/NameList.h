#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// The names of the list, one per line. CR LF, LF and CR all end a line; a final
// line break adds no entry, empty lines elsewhere are entries, nothing is trimmed.
class NameList {
public:
    // A single read gives back at most this many characters of a line.
    static constexpr qsizetype MaxLineRead = 4096;

    NameList() = default;
    explicit NameList(QString text);

    int lineCount() const { return int(lines.size()); }
    // Any index is allowed: one past the end reads as an empty line.
    QString line(int index) const;

private:
    struct Span {
        qsizetype start;
        qsizetype length;
    };

    QString text;
    std::vector<Span> lines;
};
