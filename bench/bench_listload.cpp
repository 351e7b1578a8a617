// Time and peak memory to load large lists: a million names as UTF-8 and as GB18030,
// 60 MiB of one-character names and 64 MiB of empty lines. The program loads its list
// once, so the first load in a fresh process is the figure that counts; its memory is
// the growth of that process's peak resident size over its size before the load.
// Loading again in one process shows the cost without the first touch of memory.
#include "roll/NameListFile.h"
#include "tests/support/TestFiles.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MiB = 1024 * 1024;

QString millionNames()
{
    static const char16_t* const surnames[] = {u"张", u"李", u"王", u"赵", u"陈", u"刘", u"杨", u"黄"};
    static const char16_t* const given[] = {u"伟", u"芳", u"娜", u"敏", u"静", u"丽", u"强", u"磊", u"洋", u"艳"};
    QString text;
    text.reserve(1'000'000 * 5);
    for (int i = 0; i < 1'000'000; ++i) {
        text += QStringView(surnames[i % 8]);
        text += QStringView(given[(i / 8) % 10]);
        text += QStringView(given[(i / 80) % 10]);
        text += u"\r\n";
    }
    return text;
}

QByteArray oneCharacterNames(qint64 size)
{
    QByteArray bytes(size, '\n');
    for (qint64 i = 0; i < size; i += 2)
        bytes[i] = char('A' + (i / 2) % 26);
    return bytes;
}

// Kibibytes of a line of /proc/self/status ("VmRSS", "VmHWM").
long statusKiB(const char* field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.sliced(qstrlen(field) + 1).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// In a fresh process: loads the list and prints its peak and kept memory in MiB.
int reportMemory(const char* directory)
{
    QFile peakReset(u"/proc/self/clear_refs"_s);
    if (peakReset.open(QIODevice::WriteOnly))
        peakReset.write("5"); // resets the peak
    const long before = statusKiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const NameList names = loadNameListFile(NameListPath::inDirectory(directory));
    const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
    const long peak = statusKiB("VmHWM:");
    const long kept = statusKiB("VmRSS:");
    std::printf("%.1f %.1f %d %.1f\n", double(peak - before) / 1024, double(kept - before) / 1024, names.lineCount(),
                milliseconds);
    return 0;
}

QByteArray memoryOfLoading(const QString& directory)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "?";
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        const QByteArray where = QFile::encodeName(directory);
        ::execl("/proc/self/exe", "bench_listload", "--memory", where.constData(), nullptr);
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    QByteArray result;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, n);
    ::close(pipeEnds[0]);
    ::waitpid(child, nullptr, 0);
    return result.trimmed();
}

void measure(const char* label, const QByteArray& bytes, const QString& directory)
{
    if (!writeFile(directory + u"/名单.txt"_s, bytes))
        return;

    const NameListPath where = NameListPath::inDirectory(QFile::encodeName(directory));
    std::vector<double> runs;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer timer;
        timer.start();
        (void)loadNameListFile(where).lineCount();
        runs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());

    const QList<QByteArray> memory = memoryOfLoading(directory).split(' ');
    const double fileMiB = double(bytes.size()) / MiB;
    std::printf("%-20s %5.1f MiB %9s names | first load %7s ms, again median %6.1f best %6.1f ms | "
                "peak +%s MiB (%.2fx), kept +%s MiB\n",
                label, fileMiB, memory.value(2).constData(), memory.value(3).constData(), runs[runs.size() / 2],
                runs.front(), memory.value(0).constData(), memory.value(0).toDouble() / fileMiB,
                memory.value(1).constData());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--memory") == 0)
        return reportMemory(argv[2]);

    QTemporaryDir directory;
    {
        const QString names = millionNames();
        QStringEncoder utf8(QStringConverter::Utf8);
        QStringEncoder gb18030("GB18030");
        measure("1M names, UTF-8", utf8(names), directory.path());
        measure("1M names, GB18030", gb18030(names), directory.path());
    }
    measure("one-character names", oneCharacterNames(60 * MiB), directory.path());
    measure("empty lines", QByteArray(64 * MiB, '\n'), directory.path());
}
