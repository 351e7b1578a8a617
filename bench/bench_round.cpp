// The round of 每人一次 at the size a large school keeps: a list of 2.38 M names, of
// whom 2.37 M are called (a round file of about 44 MB). Prints how long reading the
// round takes at the start, the longest the window's event loop stalls while the
// round is read as the controller reads it once the window is up (on a thread of its
// own), and while a stop is kept (the roll stops on one more name and the round is saved).
#include "bench/StallMeter.h"
#include "controller/RoundReader.h"
#include "roll/NameListFile.h"
#include "roll/RollSession.h"
#include "roll/RoundFile.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int Called = 2'370'000;
constexpr int Uncalled = 10'000;

QString nameOf(int index)
{
    return u"张同学%1"_s.arg(index, 7, 10, QChar(u'0'));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString settings = dir.filePath(u"config/"_s);
    QByteArray names;
    std::vector<EntryKey> called;
    for (int index = 0; index < Called + Uncalled; ++index) {
        names += nameOf(index).toUtf8() + '\n';
        if (index < Called)
            called.push_back({nameOf(index), 1});
    }
    if (!writeFile(dir.filePath(u"名单.txt"_s), names))
        return 1;
    const NameListPath path = NameListPath::inDirectory(QFile::encodeName(dir.path()));
    {
        RoundFile round(settings, path);
        round.save(called);
        std::printf("round of %d entries: %lld bytes, list of %d names: %lld bytes\n", Called,
                    static_cast<long long>(QFileInfo(round.path()).size()), Called + Uncalled,
                    static_cast<long long>(names.size()));
    }
    called = {};

    for (int run = 0; run < 3; ++run) {
        RollSession session(settings);
        session.useClass(path, u"名单"_s);
        session.listRead(loadNameListFile(path));

        QElapsedTimer clock;
        clock.start();
        const std::size_t loaded = RoundFile(settings, path).load().size();
        const qint64 fileOnly = clock.restart();
        session.setEachOnce(true);
        session.loadRound();
        const qint64 whole = clock.elapsed();

        RollSession later(settings);
        later.useClass(path, u"名单"_s);
        later.listRead(loadNameListFile(path));
        later.setEachOnce(true);
        const qint64 offTheThread = longestStall([&](const std::function<void()>& finished) {
            auto* reader = new RoundReader([&](RollSession::RoundLoad load) { later.takeRound(std::move(load)); });
            QObject::connect(reader, &RoundReader::handedBack, reader, [reader, finished] {
                finished();
                reader->deleteLater();
            });
            reader->read(std::move(*later.roundLoad()));
        });

        qint64 longestStop = 0;
        qint64 longestKeep = 0;
        for (int stop = 0; stop < 5; ++stop) {
            session.start();
            session.tick();
            longestStop = std::max(longestStop, longestStall([&](const std::function<void()>& finished) {
                session.stop();
                finished();
            }));
            longestKeep = std::max(longestKeep, longestStall([&](const std::function<void()>& finished) {
                session.keepRound();
                finished();
            }));
        }
        std::printf("run %d: reading the round (%zu entries) %lld ms, of which RoundFile::load %lld ms; "
                    "longest stall while it is read off the window's thread %lld ms; "
                    "longest stall of a stop %lld ms, of its keep %lld ms\n",
                    run + 1, loaded, static_cast<long long>(whole), static_cast<long long>(fileOnly),
                    static_cast<long long>(offTheThread),
                    static_cast<long long>(longestStop), static_cast<long long>(longestKeep));
    }
    return 0;
}
