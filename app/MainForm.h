#pragma once

#include "NameList.h"
#include "RollCycle.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TForm1;
}
class WindowTimers;

// The program's only window. It wires its controls to the roll and speech
// libraries; the start-up sequence runs once all of its parts exist.
class TForm1 final : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

private:
    void FormCreate();
    void sButton1Click();
    void 编辑名单Click();
    void RollTimerProc();

    template <typename Sender, typename Signal>
    void connectHandler(Sender* sender, Signal signal, void (TForm1::*handler)());

    std::unique_ptr<Ui::TForm1> ui;
    WindowTimers* timers;
    NameList names;
    int NameCount = 0;
    QString nameListPath;
    RollCycle roll;
};
