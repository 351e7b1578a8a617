#pragma once

#include "roll/NameList.h"
#include "platform/OffThread.h"
#include "roll/NameListFile.h"

#include <QObject>

#include <future>
#include <optional>

// Reads the list file again on a thread of its own: reading and decoding a list of
// tens of megabytes takes seconds, and the window must not stall meanwhile. What was
// read is handed over on this object's thread, where the roll and every box stay.
class ListReader final : public QObject {
    Q_OBJECT
public:
    explicit ListReader(NameListPath list, QObject* parent = nullptr);

    ListReader(const ListReader&) = delete;
    ListReader& operator=(const ListReader&) = delete;

    // Starts a read. Asked again while one runs, it reads once more when that one is
    // done, so that the last save is the one taken.
    void read();
    // After finished(): the list read, or the failure that ended the read, thrown
    // here, on this object's thread.
    NameList take();

signals:
    void finished();

private:
    void start();
    void done();

    NameListPath path;
    std::future<NameList> pending;
    bool running = false;
    bool again = false;
    OffThread reading{this}; // last: a read that ends as the reader goes tells nobody
};
