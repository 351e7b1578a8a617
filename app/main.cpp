#include "app/CommandLine.h"
#include "app/FailureReporting.h"
#include "app/FirstFrame.h"
#include "app/FolderWindow.h"
#include "app/GraphicalDesktop.h"
#include "app/MainForm.h"
#include "app/RemoteToggle.h"
#include "roll/SettingsDirectory.h"
#include "speech/TSpVoice.h"

#include <QAbstractButton>
#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    const CommandLine command = CommandLine::parse(argc, argv);
    switch (command.action) {
    case CommandLine::Action::OpenWindow:
        break;
    case CommandLine::Action::Toggle: {
        // From a desktop shortcut: no window of its own, and no display needed.
        QCoreApplication app(argc, argv);
        return RemoteToggle::send();
    }
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
    case CommandLine::Action::Wrong:
        std::fputs(command.text.constData(), command.exitCode() == 0 ? stdout : stderr);
        return command.exitCode();
    }
    if (const QByteArray missing = displayMissingReason(); !missing.isEmpty()) {
        std::fputs(missing.constData(), stderr);
        return 1;
    }
    QApplication app(argc, argv);
    // Names the desktop entry, so that a Wayland dock groups the window under its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(ROLLCALL_APP_ID));
    // Where no home is known the settings have nowhere to go: said in the error box.
    QString settingsDirectory;
    reportStartUpFailures(nullptr, [&] {
        settingsDirectory = SettingsDirectory(QCoreApplication::applicationDirPath() + u'/',
                                              QStringLiteral(ROLLCALL_INSTALLED_BINDIR "/"),
                                              QProcessEnvironment::systemEnvironment());
    });
    if (settingsDirectory.isEmpty())
        return 1;
    const QString folderSocket = FolderWindow::socketPath();
    FileLock folderClaim = FolderWindow::claim(folderSocket);
    if (folderClaim.heldElsewhere)
        return FolderWindow::handOver(folderSocket);
    auto voice = std::make_unique<TSpVoice>(TSpVoice::Connecting::WhenAllowed);
    TSpVoice* SpVoice1 = voice.get();
    TForm1 Form1(std::move(voice), settingsDirectory);
    // Nothing the first frame shows: connecting may start the speech server, and the
    // sockets wait for requests. A second start meanwhile waits for its answer.
    afterFirstFrame(&Form1, [&Form1, SpVoice1, &folderSocket, &folderClaim] {
        SpVoice1->allowConnecting();
        RemoteToggle::listen(Form1.findChild<QAbstractButton*>(QStringLiteral("sButton1")));
        if (folderClaim.descriptor.isOpen())
            FolderWindow::serve(&Form1, folderSocket, std::move(folderClaim.descriptor));
    });
    Form1.show();
    return app.exec();
}
