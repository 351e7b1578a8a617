#include "roll/SheetIndex.h"

#include "roll/Failure.h"
#include "roll/ListKind.h"
#include "roll/SheetFile.h"

#include <utility>

#include <sys/stat.h>

namespace {

std::optional<SheetIndex::Stamp> stampOf(const QByteArray& path)
{
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        return std::nullopt;
    return SheetIndex::Stamp{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                             qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec)};
}

// The folder's workbooks now: those unchanged as they were, the others read anew.
SheetIndex::Entries look(const QByteArray& directory, const WorkbookReader& reader, const SheetIndex::Entries& before)
{
    SheetIndex::Entries now;
    const NameListPath folder = NameListPath::inDirectory(directory);
    for (const ClassList& list : ClassLists::in(directory)) {
        if (!isWorkbook(listKindOf(list.fileName)) || now.contains(list.fileName))
            continue;
        const NameListPath path = folder.withFileName(list.fileName);
        const auto stamp = stampOf(path.bytes());
        if (!stamp)
            continue;
        const auto known = before.find(list.fileName);
        if (known != before.end() && known->second.stamp == *stamp) {
            now.insert(*known);
            continue;
        }
        SheetIndex::Entry entry{*stamp, std::nullopt};
        try {
            entry.sheets = sheetsWithNames(readSheetFile(path, reader));
        } catch (const Failure&) {
            // Told when the class is chosen.
        }
        now.emplace(list.fileName, std::move(entry));
    }
    return now;
}

} // namespace

SheetIndex::SheetIndex(QByteArray folder, WorkbookReader workbooks, QObject* parent)
    : QObject(parent), directory(std::move(folder)), reader(std::move(workbooks))
{
}

void SheetIndex::refresh()
{
    if (running) {
        again = true;
        return;
    }
    start();
}

void SheetIndex::start()
{
    running = true;
    looking.run([directory = directory, reader = reader, before = entries] { return look(directory, reader, before); },
                [this](Entries found) { done(std::move(found)); });
}

void SheetIndex::done(Entries found)
{
    running = false;
    entries = std::move(found);
    ClassLists::KnownWorkbooks now;
    for (const auto& [fileName, entry] : entries) {
        if (entry.sheets)
            now.emplace(fileName, *entry.sheets);
    }
    const bool changed = now != knownSheets;
    knownSheets = std::move(now);
    if (std::exchange(again, false))
        start();
    if (changed)
        emit updated();
}
