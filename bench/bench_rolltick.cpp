// A 10-second roll in the real window: regularity of the ticks and CPU time used.
#include "app/MainForm.h"
#include "bench/ClassList.h"
#include "speech/TSpVoice.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

class TickRecorder final : public QObject {
public:
    std::vector<qint64> stamps;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Timer)
            stamps.push_back(clock.nsecsElapsed());
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir directory;
    QDir::setCurrent(directory.path());
    writeClassList(1000);

    TForm1 form(std::make_unique<TSpVoice>(), QCoreApplication::applicationDirPath() + u'/');
    form.show();
    TickRecorder recorder;
    recorder.clock.start();
    form.findChild<QTimer*>(u"RollTimer"_s)->installEventFilter(&recorder);
    auto* button = form.findChild<QPushButton*>(u"sButton1"_s);

    const double cpuBefore = cpuSeconds();
    QTest::mouseClick(button, Qt::LeftButton);
    // A plain event loop: QTest::qWait sleeps in steps and would add jitter of its own.
    QEventLoop rolling;
    QTimer::singleShot(10'000, Qt::PreciseTimer, &rolling, &QEventLoop::quit);
    rolling.exec();
    QTest::mouseClick(button, Qt::LeftButton);
    const double cpuUsed = cpuSeconds() - cpuBefore;

    std::vector<double> intervals;
    for (std::size_t i = 1; i < recorder.stamps.size(); ++i)
        intervals.push_back(double(recorder.stamps[i] - recorder.stamps[i - 1]) / 1e6);
    if (intervals.empty())
        return 1;
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double interval : intervals)
        sum += interval;
    std::printf("ticks %zu  mean %.2f ms  median %.2f ms  p99 %.2f ms  worst %.2f ms  cpu %.2f%% of one core\n",
                recorder.stamps.size(), sum / double(intervals.size()), sorted[sorted.size() / 2],
                sorted[std::size_t(double(sorted.size()) * 0.99)], sorted.back(), cpuUsed / 10.0 * 100.0);
}
