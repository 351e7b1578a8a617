#pragma once

#include <QObject>

#include <memory>
#include <mutex>
#include <thread>

// Work that takes seconds runs on a thread of its own, and its result is handed back
// on the thread of the object that asked, through its event loop, unless that object
// has gone by then: its OffThread member, going with it, tells the thread so.
class OffThread {
public:
    explicit OffThread(QObject* receiver) : owner(std::make_shared<Owner>(receiver)) {}
    ~OffThread()
    {
        const std::lock_guard gone(owner->lock);
        owner->receiver = nullptr;
    }

    OffThread(const OffThread&) = delete;
    OffThread& operator=(const OffThread&) = delete;

    // `work()` on the new thread; `done(result)` on the receiver's, from its event loop.
    // `work` must not throw.
    template <typename Work, typename Done>
    void run(Work work, Done done) const
    {
        std::thread([work = std::move(work), done = std::move(done), owner = owner]() mutable {
            auto result = std::make_shared<decltype(work())>(work());
            auto handBack = std::make_shared<Done>(std::move(done));
            const std::lock_guard alive(owner->lock);
            if (owner->receiver)
                QMetaObject::invokeMethod(
                    owner->receiver, [handBack, result] { (*handBack)(std::move(*result)); }, Qt::QueuedConnection);
        }).detach();
    }

private:
    struct Owner {
        explicit Owner(QObject* asking) : receiver(asking) {}
        std::mutex lock;
        QObject* receiver;
    };
    std::shared_ptr<Owner> owner;
};
