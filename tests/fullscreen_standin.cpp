// A stand-in for a slide show: one full-screen window that takes the keyboard and
// counts the Page Down keys it gets, as from a presenter remote. It prints its
// window id once shown ("window <id>"), then the count after each Page Down
// ("page down <count>").
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <cstdio>

namespace {

class Slides final : public QWidget {
protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_PageDown) {
            QWidget::keyPressEvent(event);
            return;
        }
        std::printf("page down %d\n", ++pageDowns);
        std::fflush(stdout);
    }

private:
    int pageDowns = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Slides slides;
    slides.setWindowTitle(QStringLiteral("slides"));
    slides.setStyleSheet(QStringLiteral("background: black"));
    slides.showFullScreen();
    slides.activateWindow();
    std::printf("window %llu\n", static_cast<unsigned long long>(slides.winId()));
    std::fflush(stdout);
    return app.exec();
}
