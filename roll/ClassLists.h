#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// A teacher with several classes keeps one list file per class beside "名单.txt":
// "名单-三年二班.txt" or "名单_三年二班.txt" holds the class "三年二班".
struct ClassList {
    QString name;        // as the menu shows it
    QByteArray fileName; // in the list's directory

    bool operator==(const ClassList&) const = default;
};

namespace ClassLists {

// "名单.txt" first, whether it is there or not, then every class list file in the
// directory, by name, numbers in names compared as numbers. A file name that is not
// UTF-8 (GBK, from an archive made on Chinese Windows) is shown decoded as GB18030.
std::vector<ClassList> in(const QByteArray& directory);

// How the settings file remembers the class: its file name when that is UTF-8,
// otherwise "bytes:" and its exact bytes percent-encoded, which no text encoding
// of the settings file can garble.
QString setting(const ClassList& list);

// The class list a remembered setting stands for; nothing for any other text, so
// that a hand-edited setting can never point the program at another path.
std::optional<ClassList> named(const QString& setting);

} // namespace ClassLists
