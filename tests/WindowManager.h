#pragma once

#include "XTools.h"

#include <QProcess>
#include <QTest>

#include <csignal>
#include <unistd.h>

// A real window manager on the test's X server while the object lives. xfwm4 reads
// its settings over D-Bus, so it gets a session bus of its own; each runs in a
// process group of its own, which goes when the object does.
class WindowManager {
public:
    explicit WindowManager(const QString& name)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"NO_AT_BRIDGE"_qs, u"1"_qs);
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier([] { ::setsid(); });
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        if (name == u"xfwm4")
            process.start(u"dbus-run-session"_qs, {u"--"_qs, u"xfwm4"_qs, u"--replace"_qs, u"--compositor=off"_qs});
        else
            process.start(name, {u"--replace"_qs});
        const QString expected = name == u"xfwm4" ? u"Xfwm4"_qs : u"Openbox"_qs;
        running = process.waitForStarted() && QTest::qWaitFor([&] { return managerName() == expected; }, 20000);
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
        const QString check =
            XTools::run(u"xprop"_qs, {u"-root"_qs, u"-notype"_qs, u"_NET_SUPPORTING_WM_CHECK"_qs}).value_or(QString());
        const QString window = check.section(u'#', 1).trimmed();
        if (window.isEmpty())
            return {};
        const QString name =
            XTools::run(u"xprop"_qs, {u"-id"_qs, window, u"-notype"_qs, u"_NET_WM_NAME"_qs}).value_or(QString());
        return name.section(u'"', 1, 1);
    }

    QProcess process;
};
