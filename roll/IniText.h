#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

// The text of an initialisation file: "[section]" lines, then "key=value" lines.
// Section and key names match in any case, and the first of a name counts. A
// change touches only its own line, so comments, order, encoding and line breaks
// stay as the user left them.
class IniText {
public:
    static IniText parse(QByteArrayView bytes);
    QByteArray bytes() const;

    std::optional<QString> value(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);

private:
    QStringList lines;
    QString lineBreak = QStringLiteral("\n");
    QByteArray encoding = "UTF-8";
    bool byteOrderMark = false;
};

// The integer an initialisation-file value stands for: "0x"/"0X" followed by hex
// digits (at least three characters in all), otherwise a decimal.
std::optional<qint64> parseIniInteger(const QString& text);
