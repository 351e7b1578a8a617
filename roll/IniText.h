#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// The text of an initialisation file: "[section]" lines, then "key=value" lines; a
// line without "=" is a key with an empty value. Section and key names match in any
// case, and the first of a name counts. A change rewrites only the bytes of its own
// line (or adds lines), so every other byte stays as the user left it, whatever its
// encoding and line breaks.
class IniText {
public:
    static IniText parse(QByteArrayView bytes);
    const QByteArray& bytes() const { return content; }

    std::optional<QString> value(const QString& section, const QString& key) const;
    // Changes nothing, and returns false, when the key already holds the value.
    bool setValue(const QString& section, const QString& key, const QString& value);

private:
    // Bytes [start, end) hold the line's text, [end, next) its line break.
    struct Line {
        qsizetype start;
        qsizetype end;
        qsizetype next;
        QString text;
    };

    QByteArray content;
    QByteArray encoding = "UTF-8";
    bool byteOrderMark = false;
    qsizetype textEnd = 0;        // where a character cut off at the very end begins
    QByteArray lineBreak = "\n"; // as the file writes it
    std::vector<Line> lines;
};

// The integer an initialisation-file value stands for: "0x"/"0X" followed by hex
// digits (at least three characters in all), otherwise a decimal.
std::optional<qint64> parseIniInteger(const QString& text);
