#include "roll/ListReader.h"

#include <utility>

ListReader::ListReader(NameListPath list, QObject* parent) : QObject(parent), path(std::move(list)) {}

void ListReader::read()
{
    if (running) {
        again = true;
        return;
    }
    start();
}

void ListReader::start()
{
    running = true;
    std::packaged_task<NameList()> task([list = path] { return loadNameListFile(list); });
    pending = task.get_future();
    // The task keeps what it read, or the failure that ended the read, for take().
    reading.run(
        [task = std::move(task)]() mutable {
            task();
            return true;
        },
        [this](bool) { done(); });
}

void ListReader::done()
{
    running = false;
    if (std::exchange(again, false)) {
        start();
        return;
    }
    emit finished();
}

NameList ListReader::take()
{
    return pending.get();
}
