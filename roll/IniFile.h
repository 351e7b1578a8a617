#pragma once

#include "platform/FirstFailure.h"

#include <QString>

#include <optional>

// An initialisation file that keeps no copy: every read and every write goes to
// the file itself, so a value changed by hand is seen and nothing waits to be saved.
// It is only ever a regular file of at most MaxBytes: anything else is neither read
// nor written.
class IniFile {
public:
    // A settings file of this program is a few lines and a school's worth of name
    // readings; the bound keeps a stray huge file from costing time and memory.
    static constexpr qint64 MaxBytes = 1024 * 1024;

    explicit IniFile(QString path) : filePath(std::move(path)) {}

    // The value read as an integer and taken as true unless 0; anything that is not
    // an integer, and a missing file, section or key, give the default. Throws
    // Failure "Cannot open file ..." for a file that is not read at all (not a
    // regular file, or larger than MaxBytes), but only the first time in a row: until
    // the file can be read again, every value is its default, without a word.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    // The value's text; the default for a missing file, section or key. Throws as
    // ReadBool does.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // The last read found a file that is not read at all: what was read is defaults.
    bool unreadable() const { return readFailure.isTold(); }
    // Changes the one value, when it is not already so; throws Failure
    // "Unable to write to <path>" when that cannot be done.
    void WriteString(const QString& section, const QString& key, const QString& value);

    const QString& path() const { return filePath; }

private:
    std::optional<QString> read(const QString& section, const QString& key) const;

    QString filePath;
    mutable FirstFailure readFailure;
};
