// The longest the window's event loop stalls when 今天缺席… is opened on a list of a
// million names and of one and a half million: the dialog built, shown and painted,
// offscreen, as the window opens it (AbsenteeDialog::ask, which returns at once). A
// list of a thousand shows what the dialog costs whatever its size. The second that
// follows is measured too.
#include "app/AbsenteeDialog.h"
#include "bench/StallMeter.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

NameList names(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += u"学生%1\n"_s.arg(i);
    return NameList(text);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QWidget window;
    window.show();
    for (const int count : {1000, 1'000'000, 1'500'000}) {
        const NameList list = names(count);
        for (const bool someAbsent : {false, true}) {
            const QSet<int> absent = someAbsent ? QSet<int>{3, count / 2, count - 1} : QSet<int>{};
            const qint64 stall = longestStall([&](const std::function<void()>& finished) {
                AbsenteeDialog::ask(&window, list, absent, [](const QSet<int>&, const NameList&) {});
                // The view places its rows a batch at a time: all of that is measured.
                QTimer::singleShot(1000, finished);
            });
            auto* dialog = window.findChild<AbsenteeDialog*>();
            const qint64 closing = longestStall([&](const std::function<void()>& finished) {
                dialog->reject();
                finished();
            });
            std::printf("%d names, %s: longest stall of the event loop opening 今天缺席 %lld ms, closing it %lld ms\n",
                        count, someAbsent ? "3 absent" : "none absent", static_cast<long long>(stall),
                        static_cast<long long>(closing));
            std::fflush(stdout);
        }
    }
    return 0;
}
