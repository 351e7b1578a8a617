#pragma once

#include "tests/support/TestFiles.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>

// While it lives, PATH is one directory of the test's own, empty unless the test
// puts programs there, so that no real desktop opener can ever be started.
class OwnPath {
public:
    OwnPath()
    {
        if (qEnvironmentVariableIsSet("PATH"))
            saved = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()));
    }
    ~OwnPath()
    {
        if (saved)
            qputenv("PATH", *saved);
        else
            qunsetenv("PATH");
    }
    OwnPath(const OwnPath&) = delete;
    OwnPath& operator=(const OwnPath&) = delete;

    QString filePath(const QString& name) const { return dir.filePath(name); }

    // Puts a shell script of that name on the path.
    void addProgram(const QString& name, const QByteArray& script) const
    {
        writeFile(filePath(name), script);
        QFile::setPermissions(filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    QTemporaryDir dir;
    std::optional<QByteArray> saved;
};

// Stands in for the desktop's opener: an xdg-open of the test's own, alone on PATH,
// that notes the argument it is handed and then runs the shell lines it is given,
// so a test chooses its verdict (an exit status) and when it comes.
class OpenedUrls {
public:
    explicit OpenedUrls(const QByteArray& then = "exit 0")
    {
        using namespace Qt::StringLiterals;
        path.addProgram(u"xdg-open"_s, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(log()) + "'\n" +
                                            then + '\n');
    }

    // Every argument handed over so far, byte for byte.
    QList<QByteArray> arguments() const
    {
        QList<QByteArray> lines = readFile(log()).value_or(QByteArray()).split('\n');
        lines.removeLast(); // after the last line break
        return lines;
    }
    QList<QUrl> urls() const
    {
        QList<QUrl> opened;
        for (const QByteArray& argument : arguments())
            opened << QUrl::fromEncoded(argument);
        return opened;
    }

    QString filePath(const QString& name) const { return path.filePath(name); }

private:
    QString log() const { return path.filePath(QStringLiteral("opened")); }

    OwnPath path;
};
