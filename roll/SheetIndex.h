#pragma once

#include "platform/OffThread.h"
#include "roll/ClassLists.h"
#include "roll/WorkbookReading.h"

#include <QObject>

#include <map>
#include <memory>
#include <optional>

// The sheets of a folder's workbooks, for the class menu. Reading a workbook takes
// long enough to stall the window, so the folder is looked at, and its workbooks
// read, on a thread of its own; what was found is handed over on this object's
// thread. A workbook is read again only when it changed: another device, inode, size
// or modification time than when it was read.
class SheetIndex final : public QObject {
    Q_OBJECT
public:
    explicit SheetIndex(QByteArray directory, WorkbookReader reader = installedWorkbookReader(),
                        QObject* parent = nullptr);

    SheetIndex(const SheetIndex&) = delete;
    SheetIndex& operator=(const SheetIndex&) = delete;

    // Looks at the folder again. Asked while a look runs, it looks once more when that
    // one is done, so that the last save is the one seen.
    void refresh();
    // What is known so far; a workbook that could not be read is not in it (choosing
    // it tells why).
    const ClassLists::KnownWorkbooks& known() const { return knownSheets; }

signals:
    // After a look that changed what is known.
    void updated();

public:
    // What a workbook was read as, and the file it was read from.
    struct Stamp {
        quint64 device = 0, inode = 0;
        qint64 size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        Stamp stamp;
        std::optional<QStringList> sheets; // none: it could not be read
    };
    using Entries = std::map<QByteArray, Entry>;

private:
    void start();
    void done(Entries found);

    QByteArray directory;
    WorkbookReader reader;
    Entries entries;
    ClassLists::KnownWorkbooks knownSheets;
    bool running = false;
    bool again = false;
    OffThread looking{this}; // last: a look that ends as the index goes tells nobody
};
