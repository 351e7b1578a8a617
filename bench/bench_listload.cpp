// Time to load a list of a million names, as UTF-8 and as GB18030.
#include "NameListFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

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

void measure(const char* label, const QByteArray& bytes, const QString& directory)
{
    const QString path = nameListPathIn(directory);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    file.close();

    std::vector<double> runs;
    int count = 0;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer timer;
        timer.start();
        count = loadNameListFile(path).lineCount();
        runs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    std::printf("%-9s %8.1f MB  %d names  median %.1f ms  best %.1f ms\n", label, double(bytes.size()) / 1e6, count,
                runs[runs.size() / 2], runs.front());
}

} // namespace

int main()
{
    QTemporaryDir directory;
    const QString names = millionNames();
    QStringEncoder utf8(QStringConverter::Utf8);
    QStringEncoder gb18030("GB18030");
    measure("UTF-8", utf8(names), directory.path());
    measure("GB18030", gb18030(names), directory.path());
}
