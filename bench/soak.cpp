// Long use: start/stop cycles of the real window with the voice on (real speech)
// and a million-name list; prints memory at the start and the end, and every
// message the program showed.
//   soak [cycles, default 10000]
#include "app/MainForm.h"
#include "app/MessageBoxes.h"
#include "bench/ClassList.h"
#include "speech/TSpVoice.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <string>

using namespace Qt::StringLiterals;

namespace {

double residentMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

// Runs the event loop until the name on display changes (one tick) or a second passes.
void untilNextTick(QLabel* display)
{
    const QString before = display->text();
    QElapsedTimer waited;
    waited.start();
    while (display->text() == before && waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 10'000;

    QTemporaryDir directory;
    QDir::setCurrent(directory.path());
    writeClassList(1'000'000);

    QStringList shown;
    MessageBoxes::interceptForTests([&](const MessageBoxes::Shown& box) { shown << box.text; });
    {
        TForm1 form(std::make_unique<TSpVoice>(), directory.path() + u'/');
        form.show();
        auto* button = form.findChild<QPushButton*>(u"sButton1"_s);
        auto* display = form.findChild<QLabel*>(u"Label1"_s);

        double startMegabytes = 0;
        QElapsedTimer clock;
        clock.start();
        for (int cycle = 0; cycle < cycles; ++cycle) {
            QTest::mouseClick(button, Qt::LeftButton);
            untilNextTick(display);
            QTest::mouseClick(button, Qt::LeftButton);
            QCoreApplication::processEvents();
            if (cycle == 99)
                startMegabytes = residentMegabytes(); // after the first hundred, once everything is warm
        }
        const double endMegabytes = residentMegabytes();
        std::printf("cycles %d in %.0f s; resident memory after 100 cycles %.1f MB, at the end %.1f MB (%+.1f MB)\n",
                    cycles, double(clock.elapsed()) / 1000.0, startMegabytes, endMegabytes,
                    endMegabytes - startMegabytes);
        std::printf("last name chosen: %s\n", qPrintable(display->text()));
    }
    std::printf("messages shown: %lld\n", static_cast<long long>(shown.size()));
    for (const QString& text : shown)
        std::printf("  %s\n", qPrintable(text));
    return shown.isEmpty() ? 0 : 1;
}
