#pragma once

#include <QString>

#include <vector>

// A sheet of a workbook as a reader found it: each row's cells in column order, with
// the kind of value each held. A formula cell holds its saved value, rich text its runs
// joined, and a merged range its value in the top-left cell only. Rows before the
// sheet's first row with content, and empty rows between, are kept as empty rows, so
// that a row's index is its place in the sheet.
struct SheetCell {
    enum class Kind : unsigned char { Empty, Text, Number, Date, Boolean, Error };
    Kind kind = Kind::Empty;
    QString text; // as the cell shows it
};

struct Sheet {
    QString name; // the sheet's own name; a CSV file's sheet has none
    bool hidden = false;
    std::vector<std::vector<SheetCell>> rows;
};

// What a reader takes from a file at most, whatever the file declares: a small file
// may inflate to gigabytes, or declare a million rows it never fills.
struct SheetLimits {
    qint64 inflatedBytes = 64 * 1024 * 1024; // one archive member, once inflated
    qint64 cells = 2'000'000;                // in the whole workbook, empty ones not counted
    qint64 strings = 1'000'000;              // shared strings
    int xmlDepth = 64;                        // nesting of XML elements
};

// Why a workbook could not be read; what the teacher is told is chosen by it.
enum class SheetProblem {
    None,
    Encrypted,   // password-protected (an OLE file with EncryptionInfo; an obfuscated .xls)
    Damaged,     // damaged or truncated
    NotItsKind,  // not what its extension says
    Unsupported, // a kind not read: .xlsb, strict Open XML
    TooLarge,    // passes SheetLimits
};

struct WorkbookRead {
    SheetProblem problem = SheetProblem::None;
    QString detail; // for the message: what the reader found, in the system's or library's words
    std::vector<Sheet> sheets;
};
