#include "controller/RoundReader.h"

#include <mutex>
#include <thread>

// The reading thread hands its load over only while the reader lives.
struct RoundReader::Owner {
    std::mutex lock;
    RoundReader* reader = nullptr;
};

RoundReader::RoundReader(Done whenDone, QObject* parent)
    : QObject(parent), done(std::move(whenDone)), owner(std::make_shared<Owner>())
{
    owner->reader = this;
}

RoundReader::~RoundReader()
{
    const std::lock_guard gone(owner->lock);
    owner->reader = nullptr;
}

void RoundReader::read(RollSession::RoundLoad load)
{
    std::thread([load = std::move(load), owner = owner]() mutable {
        load.run();
        const std::lock_guard alive(owner->lock);
        if (RoundReader* reader = owner->reader) {
            QMetaObject::invokeMethod(
                reader,
                [reader, load = std::make_shared<RollSession::RoundLoad>(std::move(load))]() mutable {
                    reader->done(std::move(*load));
                    emit reader->handedBack();
                },
                Qt::QueuedConnection);
        }
    }).detach();
}
