#pragma once

#include "roll/EntryKey.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <span>
#include <variant>
#include <vector>

// The text of a round file, UTF-8 and readable by people:
//
//     rollcall round 1
//     list: /home/teacher/三年二班/名单.txt
//     1	张三
//     2	张三
//
// The first line names the format and its version, the second the list the round
// belongs to (for people only: the file's name already ties it to its list), then one
// line "<occurrence><Tab><name>" per entry called so far, in the order given. A name
// is everything after the first tab, so tabs and spaces in it stay; every line ends
// in LF, which a name never holds.
//
// A round grows by entry lines appended at its end, so a write cut short by a crash
// leaves a last line without its LF: that line was never kept, and is left out. Apart
// from it, reading takes only what writing makes, byte for byte: anything else
// (another version, a CR, a number with a sign or a leading zero, a header cut off)
// means the file was damaged, and the round it held cannot be trusted.

// `called` holds entries of a list: names without CR or LF, occurrences from 1.
QByteArray roundText(const QString& listShown, const std::vector<EntryKey>& called);
// The lines of these entries alone, to be appended to a round's text.
QByteArray roundLines(std::span<const EntryKey> called);
// How many bytes of the text are whole lines: those past it are a cut-off append.
qsizetype wholeLines(QByteArrayView bytes);

struct RoundTextError {
    QString reason; // for the user
};

std::variant<std::vector<EntryKey>, RoundTextError> parseRoundText(QByteArrayView bytes);
