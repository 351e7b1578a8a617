#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <map>

class QWidget;

// Timers of a window keyed by the program's own identifiers: one timer per
// identifier, and setting it again replaces it. Callbacks run on the GUI thread
// through the failure guard, like any other event handler.
class WindowTimers final : public QObject {
    Q_OBJECT
public:
    explicit WindowTimers(QWidget* window);

    void SetTimer(int id, std::chrono::milliseconds interval, std::function<void()> callback);
    void KillTimer(int id);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Running {
        int qtTimerId;
        std::function<void()> callback;
    };

    QWidget* window;
    std::map<int, Running> timers;
};
