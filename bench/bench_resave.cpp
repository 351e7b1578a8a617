// The longest the window's event loop stalls when a list of 60 MiB (one-letter names,
// so millions of equal lines) is saved again while the program runs it: renamed over
// by an editor, or grown by a line, then noticed by ListWatcher, read by ListReader
// and taken into the roll, with "每人一次" off, on, and on with absentees.
#include "bench/StallMeter.h"
#include "platform/ListWatcher.h"
#include "roll/ListReader.h"
#include "roll/RollSession.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QByteArray oneLetterNames(qsizetype bytes)
{
    QByteArray names(bytes, '\n');
    for (qsizetype i = 0; i < names.size(); i += 2)
        names[i] = char('A' + (i / 2) % 26);
    return names;
}

struct Setting {
    const char* what;
    bool eachOnce;
    bool absentees;
};

// A roll of the list as a teacher would leave it: some stops made, some absent.
void prepare(RollSession& session, const Setting& setting)
{
    session.setEachOnce(setting.eachOnce);
    session.loadRound();
    if (setting.absentees)
        session.setAbsent({0, 5, 77, 1'000'000, 20'000'000}, session.names());
    for (int stop = 0; stop < 50; ++stop) {
        session.start();
        for (int tick = 0; tick < 7; ++tick)
            session.tick();
        session.stop();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString listFile = dir.filePath(u"名单.txt"_s);
    const QByteArray names = oneLetterNames(60 * 1024 * 1024 - 4);
    if (!writeFile(listFile, names))
        return 1;
    const NameListPath path = NameListPath::inDirectory(QFile::encodeName(dir.path() + u'/'));
    const QString otherFile = dir.filePath(u"名单.txt.new"_s);

    for (const Setting& setting : {Setting{"每人一次 off", false, false}, Setting{"每人一次 on", true, false},
                                   Setting{"每人一次 on, 5 absent", true, true}}) {
        RollSession session(dir.path() + u'/');
        session.useClass(path, u"名单"_s);
        session.listRead(loadNameListFile(path));
        prepare(session, setting);

        ListWatcher watcher(path.bytes());
        ListReader reader(path);
        QObject::connect(&watcher, &ListWatcher::changed, &reader, &ListReader::read);
        std::function<void()> taken;
        qint64 takeMs = 0;
        QObject::connect(&reader, &ListReader::finished, [&] {
            QElapsedTimer clock;
            clock.start();
            session.listRead(reader.take());
            takeMs = clock.elapsed();
            taken();
        });
        // The new content is written beforehand, so that only the save itself falls
        // inside the measure: an editor writes from a process of its own.
        if (!writeFile(otherFile, names))
            return 1;
        const qint64 byRename = longestStall([&](const std::function<void()>& finished) {
            taken = finished;
            std::rename(QFile::encodeName(otherFile).constData(), QFile::encodeName(listFile).constData());
        });
        const qint64 renameTake = takeMs;
        const qint64 byAppending = longestStall([&](const std::function<void()>& finished) {
            taken = finished;
            QFile list(listFile);
            if (list.open(QIODevice::Append))
                list.write("Z\n");
        });
        std::printf("%s: longest stall of the event loop, saved by rename %lld ms (taking it %lld ms), "
                    "by appending a line %lld ms (taking it %lld ms); %d names\n",
                    setting.what, static_cast<long long>(byRename), static_cast<long long>(renameTake),
                    static_cast<long long>(byAppending), static_cast<long long>(takeMs), session.NameCount());
        std::fflush(stdout);
    }
    return 0;
}
