#include "app/ShellExecute.h"

#include "app/FailureReporting.h"
#include "roll/Failure.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString Opener = u"xdg-open"_s;

// xdg-open's exit statuses for a target it could not open.
enum OpenerStatus { TargetMissing = 2, NoMethodAvailable = 3, ActionFailed = 4 };

void report(QWidget* owner, const QString& target, const QString& reason)
{
    reportFailures(owner, [&] { throw Failure(u"Cannot open \"%1\". %2"_s.arg(target, reason)); });
}

QString reasonForStatus(int status)
{
    switch (status) {
    case TargetMissing:
        return u"xdg-open cannot find it"_s;
    case NoMethodAvailable:
        return u"There is no program to open it with: xdg-open knows none for it"_s;
    case ActionFailed:
        return u"The program meant to open it failed: xdg-open ended with status 4"_s;
    default:
        return u"xdg-open ended with status %1"_s.arg(status);
    }
}

} // namespace

void ShellExecute(QWidget* owner, const QUrl& target)
{
    const QString shown = target.toDisplayString(QUrl::PreferLocalFile);
    const QString opener = QStandardPaths::findExecutable(Opener);
    if (opener.isEmpty()) {
        report(owner, shown, u"There is no program to open it with: xdg-open is not installed"_s);
        return;
    }

    // Never owned by the window: destroying a running QProcess kills it, and closing
    // rollcall must not take the user's editor or browser with it. It deletes itself
    // once the opener has given its verdict.
    auto* process = new QProcess;
    process->setProgram(opener);
    // Percent-encoded, so that file names that are not UTF-8 reach the opener byte for byte.
    process->setArguments({QString::fromLatin1(target.toEncoded())});
    process->setStandardInputFile(QProcess::nullDevice());
    // No pipes the opener could die writing to once rollcall has gone, and a session
    // of its own, so that a Ctrl+C in rollcall's terminal leaves the editor alone.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setChildProcessModifier([] { ::setsid(); });

    QObject::connect(process, &QProcess::errorOccurred, owner, [owner, process, shown](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) // a crash is told by finished
            report(owner, shown, u"xdg-open could not be started: %1"_s.arg(process->errorString()));
    });
    QObject::connect(process, &QProcess::finished, owner, [owner, shown](int status, QProcess::ExitStatus how) {
        if (how == QProcess::CrashExit)
            report(owner, shown, u"xdg-open crashed"_s);
        else if (status != 0)
            report(owner, shown, reasonForStatus(status));
    });
    // An opener that never started never finishes.
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start();
}
