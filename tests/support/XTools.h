#pragma once

#include "tests/support/Requirement.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

#include <optional>

// The X tools a user's desktop would use on the window: xdotool sends keys and
// pointer events, wmctrl asks the window manager for states, xprop and xwininfo
// read what the X server holds. Positions and sizes are the server's (device) pixels.
namespace XTools {

using namespace Qt::StringLiterals;

// Call before the application exists: the test script's X server (Xvfb) instead of
// the offscreen platform, when it names one.
inline void useTestDisplay()
{
    const QByteArray display = qgetenv("ROLLCALL_TEST_DISPLAY");
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

// What the command printed; nothing when it failed.
inline std::optional<QString> run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline QString windowId(const QWidget& window)
{
    return QString::number(window.winId());
}

inline bool xdotool(const QStringList& arguments)
{
    return run(u"xdotool"_s, arguments).has_value();
}

inline bool wmctrl(const QWidget& window, const QStringList& arguments)
{
    return run(u"wmctrl"_s, QStringList{u"-i"_s, u"-r"_s, windowId(window)} + arguments).has_value();
}

inline QString property(const QWidget& window, const QString& name)
{
    // No length limit: the icon property holds every size of the icon.
    return run(u"xprop"_s, {u"-len"_s, u"100000000"_s, u"-id"_s, windowId(window), name}).value_or(QString());
}

// The window's rectangle on the screen, as xwininfo reports it.
inline QRect geometry(const QWidget& window)
{
    const QString info = run(u"xwininfo"_s, {u"-id"_s, windowId(window)}).value_or(QString());
    const auto field = [&](const QString& label) {
        const QRegularExpression pattern(label + uR"(:\s*(-?\d+))"_s);
        return pattern.match(info).captured(1).toInt();
    };
    return {field(u"Absolute upper-left X"_s), field(u"Absolute upper-left Y"_s), field(u"Width"_s),
            field(u"Height"_s)};
}

// For the main of a suite whose every case needs the real window on an X server.
inline Requirement::Need testXServer()
{
    return {QGuiApplication::platformName() == u"xcb", "ROLLCALL_REQUIRE_X",
            "no X server: scripts/test.sh starts Xvfb and names it in ROLLCALL_TEST_DISPLAY"};
}

} // namespace XTools
