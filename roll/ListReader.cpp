#include "roll/ListReader.h"

#include <mutex>
#include <thread>
#include <utility>

// The reading thread tells the reader it is done only while the reader lives.
struct ListReader::Owner {
    explicit Owner(ListReader* reader) : reader(reader) {}
    std::mutex lock;
    ListReader* reader;
};

ListReader::ListReader(NameListPath list, QObject* parent)
    : QObject(parent), path(std::move(list)), owner(std::make_shared<Owner>(this))
{
}

ListReader::~ListReader()
{
    const std::lock_guard gone(owner->lock);
    owner->reader = nullptr;
}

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
    std::thread([task = std::move(task), owner = owner]() mutable {
        task();
        const std::lock_guard alive(owner->lock);
        if (owner->reader)
            QMetaObject::invokeMethod(owner->reader, &ListReader::done, Qt::QueuedConnection);
    }).detach();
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
