// The longest the window's event loop stalls while a list of 60 MiB, saved again, is
// read: the gap between ticks of a 10 ms timer, with the list read on the window's
// thread (as before) and through ListReader (on a thread of its own).
#include "bench/StallMeter.h"
#include "roll/ListReader.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QByteArray names(60 * 1024 * 1024, '\n');
    for (qsizetype i = 0; i < names.size(); i += 2)
        names[i] = char('A' + (i / 2) % 26);
    if (!writeFile(dir.filePath(u"名单.txt"_s), names))
        return 1;
    const NameListPath path = NameListPath::inDirectory(QFile::encodeName(dir.path() + u'/'));

    for (int run = 0; run < 3; ++run) {
        const qint64 onTheWindowsThread = longestStall([&](const std::function<void()>& finished) {
            const NameList read = loadNameListFile(path);
            std::printf("  (%d names)", read.lineCount());
            finished();
        });
        ListReader reader(path);
        const qint64 onItsOwnThread = longestStall([&](const std::function<void()>& finished) {
            QObject::connect(&reader, &ListReader::finished, [&reader, finished] {
                reader.take();
                finished();
            });
            reader.read();
        });
        std::printf("\nrun %d, longest stall of the event loop during a reread of 60 MiB: on the window's thread "
                    "%lld ms, through ListReader %lld ms\n",
                    run + 1, static_cast<long long>(onTheWindowsThread), static_cast<long long>(onItsOwnThread));
    }
    return 0;
}
