#pragma once

#include "app/NameDisplay.h"
#include "app/SkinManager.h"
#include "controller/RollController.h"
#include "speech/SpeechOutput.h"

#include <QTimer>
#include <QWidget>
#include <memory>

namespace Ui {
class TForm1;
}
class ContextMenu;
class Notice;

// The program's only window. It shows what the flow tells it and forwards the
// teacher's actions to it; the start-up runs once all of its parts exist.
class TForm1 final : public QWidget, private RollView {
    Q_OBJECT
public:
    // The speech output and the directory of the settings file are given by the caller,
    // so a test can hear what would be spoken and keep its settings file to itself.
    TForm1(std::unique_ptr<SpeechOutput> voice, const QString& settingsDirectory, QWidget* parent = nullptr);
    ~TForm1() override;

    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void connectMenu();
    void FormCreate();
    void sButton1Click();
    void sCheckBox1Click();
    void 编辑名单Click();
    void RollTimerProc();
    void OpenRecordClick();
    void AbsenteesClick();
    void ClassMenuShow();

    void showName(const QString& name) override;
    void showWord(const QString& text) override;
    QString displayed() const override;
    void showCaption(const QString& caption) override;
    void showRolling(bool rolling) override;
    void showNotice(const QString& text) override;
    void showVoice(bool on) override;
    void showChoice(const Setting& choice, bool on) override;
    bool hasBuiltInSkin() const override;
    void showClassesChanged() override;
    void tell(const QString& text, When when) override;
    void report(const std::function<void()>& step, When when) override;
    void reportFailure(const QString& message) override;

    // Every event reaches the flow through the handlers' failure guard.
    template <typename Sender, typename Signal, typename Handler>
    void connectHandler(Sender* sender, Signal signal, Handler handler);

    std::unique_ptr<Ui::TForm1> ui;
    SkinManager sSkinManager1;
    const NameDisplay nameDisplay;
    SpeechOutput* SpVoice1; // a child of the window, which owns it
    QTimer rollTimer{this};
    ContextMenu* menu = nullptr; // a child of the window, which owns it
    Notice* notice = nullptr;    // likewise
    RollController controller;
};
