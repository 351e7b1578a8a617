#pragma once

#include "tests/support/ManagedWindows.h"
#include "tests/support/XTools.h"

#include <QProcess>
#include <QTest>

#include <csignal>
#include <unistd.h>

// A real window manager on the test's X server while the object lives, running once
// it has framed a window. xfwm4 reads its settings over D-Bus, so it gets a session
// bus of its own; each runs in a process group of its own, which goes when the
// object does.
class WindowManager {
public:
    explicit WindowManager(const QString& name)
    {
        using namespace Qt::StringLiterals;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"NO_AT_BRIDGE"_s, u"1"_s);
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier([] { ::setsid(); });
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        if (name == u"xfwm4")
            process.start(u"dbus-run-session"_s, {u"--"_s, u"xfwm4"_s, u"--replace"_s, u"--compositor=off"_s});
        else
            process.start(name, {u"--replace"_s});
        const QString expected = name == u"xfwm4" ? u"Xfwm4"_s : u"Openbox"_s;
        running = process.waitForStarted() && QTest::qWaitFor([&] { return managerName() == expected; }, 20000) &&
                  ManagedWindows::takesWindows();
    }
    ~WindowManager()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(-static_cast<pid_t>(process.processId()), SIGTERM);
        process.waitForFinished(10000);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running = false;

private:
    // The name the running manager gives on its check window.
    static QString managerName()
    {
        using namespace Qt::StringLiterals;
        const QString check =
            XTools::run(u"xprop"_s, {u"-root"_s, u"-notype"_s, u"_NET_SUPPORTING_WM_CHECK"_s}).value_or(QString());
        const QString window = check.section(u'#', 1).trimmed();
        if (window.isEmpty())
            return {};
        const QString name =
            XTools::run(u"xprop"_s, {u"-id"_s, window, u"-notype"_s, u"_NET_WM_NAME"_s}).value_or(QString());
        return name.section(u'"', 1, 1);
    }

    QProcess process;
};
