#pragma once

#include <QString>

#include <functional>

struct Setting;

// What the flow asks of the window: to show what it is told, and to run the flow's
// steps through the window's failure guard. It decides nothing itself.
class RollView {
public:
    // When what is said reaches the teacher: during the start-up, before the window
    // is shown, at once; from a handler, once the handler has returned.
    enum class When { AtOnce, AfterTheHandler };

    virtual void showName(const QString& name) = 0;
    // A word of the program's own in place of a name.
    virtual void showWord(const QString& text) = 0;
    // What the big display shows now: the stop speaks it.
    virtual QString displayed() const = 0;
    virtual void showCaption(const QString& caption) = 0;
    // The roll's timer runs while the roll does.
    virtual void showRolling(bool rolling) = 0;
    // The line under the name; an empty text takes it away.
    virtual void showNotice(const QString& text) = 0;
    virtual void showVoice(bool on) = 0;
    // A menu choice as it now stands, and what turning it on or off does to the window.
    virtual void showChoice(const Setting& choice, bool on) = 0;
    virtual bool hasBuiltInSkin() const = 0;
    // More is known of the classes than the class menu shows.
    virtual void showClassesChanged() = 0;

    // A message box.
    virtual void tell(const QString& text, When when) = 0;
    // Runs one step; a failure it throws is reported in the error box.
    virtual void report(const std::function<void()>& step, When when) = 0;
    // A failure found outside any step (the voice's), for the error box.
    virtual void reportFailure(const QString& message) = 0;

protected:
    ~RollView() = default;
};
