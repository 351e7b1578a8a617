#include "IniFile.h"

#include "Failure.h"

#include <QSettings>

namespace {

QString keyPath(const QString& section, const QString& key)
{
    return section + u'/' + key;
}

} // namespace

std::optional<qint64> parseIniInteger(const QString& text)
{
    bool ok = false;
    qint64 value = 0;
    if (text.size() >= 3 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        value = qint64(text.sliced(2).toUInt(&ok, 16));
    else
        value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    const QSettings file(filePath, QSettings::IniFormat);
    const QVariant raw = file.value(keyPath(section, key));
    // An unquoted comma makes the reader split the value; it is still one text.
    const QString text = raw.typeId() == QMetaType::QStringList ? raw.toStringList().join(u',') : raw.toString();
    const std::optional<qint64> value = parseIniInteger(text);
    return value ? *value != 0 : defaultValue;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    QSettings file(filePath, QSettings::IniFormat);
    file.setValue(keyPath(section, key), value);
    file.sync();
    if (file.status() != QSettings::NoError)
        throw Failure(QStringLiteral("Unable to write to %1").arg(filePath));
}
