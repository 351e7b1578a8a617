// The longest the event loop stalls while the teacher switches to a class of 1.5 M
// names (24 MB) and back: from the choice in the menu to the class in use, through
// the controller as the window drives it.
#include "bench/StallMeter.h"
#include "controller/RollController.h"
#include "roll/Settings.h"
#include "speech/SpeechOutput.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Times a class switch with a real RollController, behind a view and a voice that do almost
// nothing, so neither adds drawing or speech to the figures. main writes a class of two names and
// a huge one into a temporary directory, starts the controller there, and then goes through its
// classes three times. Each switch begins with chooseClass inside longestStall and counts as
// finished when the ClassFeed emits classRead.
class NoWindow final : public RollView {
public:
    void showName(const QString&) override {}
    void showWord(const QString&) override {}
    QString displayed() const override { return {}; }
    void showCaption(const QString&) override {}
    void showRolling(bool) override {}
    void showNotice(const QString&) override {}
    void showVoice(bool) override {}
    void showChoice(const Setting&, bool) override {}
    bool hasBuiltInSkin() const override { return true; }
    void showClassesChanged() override {}
    void tell(const QString&, When) override {}
    // Unlike the other overrides this one can't be empty: the step is the caller's own work and
    // would be lost if it weren't run here.
    void report(const std::function<void()>& step, When) override { step(); }
    void reportFailure(const QString&) override {}
};

class NoVoice final : public SpeechOutput {
public:
    void SetVolume(int) override {}
    void SetRate(int) override {}
    void Speak(const QString&, const QString&) override {}
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QByteArray large;
    // A line takes 7 bytes plus its digits: "学生42" and its newline are 9 bytes in UTF-8.
    for (int i = 0; i < 1'500'000; ++i)
        large += "学生" + QByteArray::number(i) + "\n";
    // The directory must change first, because both file names are relative and would otherwise
    // land wherever the program was started.
    if (!QDir::setCurrent(dir.path()) || !writeFile(u"名单.txt"_s, "A\nB\n") || !writeFile(u"名单-大.txt"_s, large))
        return 1;
    std::printf("a class of %d names, %lld bytes\n", 1'500'000, static_cast<long long>(large.size()));

    NoWindow window;
    NoVoice voice;
    RollController controller(window, voice, dir.path() + u'/');
    controller.FormCreate();
    controller.choose(Settings::EachOnce, true);
    auto* feed = controller.findChild<ClassFeed*>();
    for (int run = 1; run <= 3; ++run) {
        for (const ClassList& chosen : controller.classes()) {
            const qint64 stall = longestStall([&](const std::function<void()>& finished) {
                // The handler needs its own connection, which exists only once connect has
                // returned, so both share it through a pointer. Without the disconnect, handlers
                // of earlier switches would run again and call a finished that belongs to a past
                // measurement.
                auto taken = std::make_shared<QMetaObject::Connection>();
                *taken = QObject::connect(feed, &ClassFeed::classRead, feed, [taken, finished] {
                    QObject::disconnect(*taken);
                    // The controller's own handler has run by now: it was connected first.
                    finished();
                });
                controller.chooseClass(chosen);
            });
            std::printf("run %d, switch to %s (%d names): longest stall of the event loop %lld ms\n", run,
                        qPrintable(chosen.name), controller.names().lineCount(), static_cast<long long>(stall));
        }
    }
    return 0;
}
