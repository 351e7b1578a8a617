// The yardstick for rollcall's start-up: the least a Qt program does to show one big
// Chinese name and one button in a window of rollcall's size, in a font this system has.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(429, 377);
    auto* name = new QLabel(u"别紧张"_s, &window);
    QFont big(u"WenQuanYi Micro Hei"_s);
    big.setPixelSize(87);
    name->setFont(big);
    name->setGeometry(78, 71, 267, 119);
    auto* button = new QPushButton(u"开始"_s, &window);
    button->setGeometry(91, 255, 232, 57);
    window.show();
    return app.exec();
}
