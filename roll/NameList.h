#pragma once

#include "roll/EntryKey.h"

#include <QString>

#include <memory>
#include <span>
#include <vector>

class NameEntries;

// The names of the list, one per line. CR LF, LF and CR all end a line; a final
// line break adds no entry, empty lines elsewhere are entries, nothing is trimmed.
//
// Kept compact for lists of millions of names: the decoded text, and the start of
// every so many lines. A read goes on from the nearest known start, and from the
// last line read, so the roll's reads one after another cost one line each. Which
// entry each line is (NameEntries) is worked out with the list, where it is read.
// Copies share all of it; the last one to go lets a large list go off its thread.
class NameList {
public:
    // A single read gives back at most this many characters of a line: a longer
    // line has always been shown cut here, and the limit keeps each tick's work
    // small when a file with no line breaks at all is read as a list.
    static constexpr qsizetype MaxLineRead = 4096;

    NameList() = default;
    explicit NameList(QString text);

    int lineCount() const { return count; }
    // The length of the whole text, in UTF-16 code units.
    qsizetype characters() const;
    // Any index is allowed: one past the end reads as an empty line.
    QString line(int index) const;
    // The same line without a copy: it points into the list's text, and stays valid
    // while this list or a copy of it lives.
    QStringView lineView(int index) const;

    // The entry a line of the list is (0 <= index < lineCount()): its text as a
    // round keeps it, and which of the equal lines it is.
    EntryKey entry(int index) const;
    // The line of the entry, or -1 when the list has none.
    int indexOf(const EntryKey& key) const;
    // entry(index).occurrence, without the copy of the name.
    int occurrence(int index) const;
    // The names of the lines that hold nothing but white space (QChar::isSpace),
    // each once; they point into the list, as lineView() does.
    const std::vector<QStringView>& blankNames() const;
    // The lines whose entry has this name, in order.
    std::span<const int> linesNamed(QStringView name) const;
    // Whether a line, as a read gives it, holds half of a surrogate pair: its entry's
    // name then holds U+FFFD in its place, and may equal another line's.
    bool anyHalfPair() const;

private:
    struct LineStart {
        int line;
        qsizetype start;
    };
    // A line start is noted after this many lines or characters, whichever comes first.
    static constexpr int LinesPerMark = 1024;
    static constexpr qsizetype CharactersPerMark = 64 * 1024;

    std::shared_ptr<const NameEntries> entries; // holds the text; none while it is empty
    int count = 0;
    std::vector<LineStart> marks;
    mutable LineStart lastRead{0, 0}; // the window reads from its one thread only
};
