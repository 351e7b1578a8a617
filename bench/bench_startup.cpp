// Process start to the window's first paint, and peak memory, with a 1,000-name list.
#include "ClassList.h"
#include "MainForm.h"
#include "ProgramDirectory.h"
#include "TSpVoice.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Seconds since the process was started, from the kernel's own record of it.
double secondsSinceProcessStart()
{
    std::ifstream statFile("/proc/self/stat");
    std::string line;
    std::getline(statFile, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field; // field 22 is the start time in clock ticks since boot
    const double started = std::stod(field) / double(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9 - started;
}

class FirstPaint final : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            std::printf("start-up to first paint: %.0f ms\n", secondsSinceProcessStart() * 1000.0);
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
        return false;
    }

private:
    bool seen = false;
};

} // namespace

int main(int argc, char* argv[])
{
    // The list must exist before the clock matters; the process is started by the caller.
    QTemporaryDir directory;
    QDir::setCurrent(directory.path());
    writeClassList(1000);

    QApplication app(argc, argv);
    TForm1 form(std::make_unique<TSpVoice>(), ProgramDirectory());
    FirstPaint firstPaint;
    form.installEventFilter(&firstPaint);
    form.show();
    app.exec();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
}
