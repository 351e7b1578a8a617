#pragma once

#include <QString>

// An initialisation file that keeps no copy: every read and every write goes to
// the file itself, so a value changed by hand is seen and nothing waits to be saved.
class IniFile {
public:
    explicit IniFile(QString path) : filePath(std::move(path)) {}

    // The value read as an integer and taken as true unless 0; anything that is not
    // an integer, and a missing file, section or key, give the default.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    // Changes the one value and replaces the file whole; throws Failure
    // "Unable to write to <path>" when that cannot be done.
    void WriteString(const QString& section, const QString& key, const QString& value);

    const QString& path() const { return filePath; }

private:
    QString filePath;
};
