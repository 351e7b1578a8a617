#include "roll/IniFile.h"
#include "roll/SettingsDirectory.h"
#include "tests/support/AsNobody.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Where the settings file goes, given the program's directory, which each test makes anew.
using Place = std::function<QString(const QString& programDirectory)>;

Place at(const QString& directory)
{
    return [directory](const QString&) { return directory; };
}

} // namespace

Q_DECLARE_METATYPE(Place)
Q_DECLARE_METATYPE(std::optional<QString>)

// Where the settings file goes, decided on real directories: a read-only program
// directory is judged by "nobody", since root may write anywhere.
class SettingsDirectoryTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(QFile::setPermissions(dir->path(), open & ~writable));
        QVERIFY(QDir(dir->path()).mkdir(u"bin"_s));
    }
    void cleanup()
    {
        QFile::setPermissions(programDirectory(), open);
        QFile::setPermissions(dir->path(), open);
    }

    void choice_data()
    {
        QTest::addColumn<bool>("fileBeside");
        QTest::addColumn<bool>("directoryWritable");
        QTest::addColumn<bool>("installedHere");
        QTest::addColumn<std::optional<QString>>("xdgConfigHome"); // none: not in the environment
        QTest::addColumn<Place>("expected");
        const std::optional<QString> unset;
        const Place beside = [](const QString& programDirectory) { return programDirectory; };
        const Place userDefault = at(u"/home/teacher/.config/rollcall/"_s);

        QTest::newRow("portable: writable directory") << false << true << false << unset << beside;
        QTest::newRow("portable: file already beside") << true << true << false << unset << beside;
        QTest::newRow("file beside a read-only directory stays in use")
            << true << false << false << std::optional(u"/cfg"_s) << beside;
        QTest::newRow("read-only directory, no XDG_CONFIG_HOME") << false << false << false << unset << userDefault;
        QTest::newRow("read-only directory, XDG_CONFIG_HOME set")
            << false << false << false << std::optional(u"/srv/cfg"_s) << at(u"/srv/cfg/rollcall/"_s);
        QTest::newRow("XDG_CONFIG_HOME with a trailing slash")
            << false << false << false << std::optional(u"/srv/cfg/"_s) << at(u"/srv/cfg/rollcall/"_s);
        QTest::newRow("empty XDG_CONFIG_HOME counts as unset")
            << false << false << false << std::optional(QString()) << userDefault;
        QTest::newRow("relative XDG_CONFIG_HOME is ignored")
            << false << false << false << std::optional(u"cfg"_s) << userDefault;
        QTest::newRow("installed copy in a writable directory") << false << true << true << unset << userDefault;
        QTest::newRow("installed copy with a file beside it") << true << true << true << unset << beside;
    }
    void choice()
    {
        QFETCH(bool, fileBeside);
        QFETCH(bool, directoryWritable);
        QFETCH(bool, installedHere);
        QFETCH(std::optional<QString>, xdgConfigHome);
        QFETCH(Place, expected);
        if (fileBeside)
            QVERIFY(writeFile(programDirectory() + u"Config.ini"_s, "[Convention]\nSpeak=0\n"));
        QVERIFY(QFile::setPermissions(programDirectory(), directoryWritable ? open : open & ~writable));

        QProcessEnvironment environment;
        environment.insert(u"HOME"_s, u"/home/teacher"_s);
        if (xdgConfigHome)
            environment.insert(u"XDG_CONFIG_HOME"_s, *xdgConfigHome);
        const QString installed = installedHere ? programDirectory() : u"/usr/bin/"_s;
        const QString chosen = runAsNobody([&] { return SettingsDirectory(programDirectory(), installed, environment); });

        QCOMPARE(chosen, expected(programDirectory()));
    }

    void firstWriteMakesTheUserDirectory()
    {
        QProcessEnvironment environment;
        environment.insert(u"HOME"_s, dir->path());
        const QString chosen = SettingsDirectory(programDirectory(), programDirectory(), environment);
        QCOMPARE(chosen, dir->path() + u"/.config/rollcall/"_s);

        IniFile(chosen + u"Config.ini"_s).WriteString(u"Convention"_s, u"Speak"_s, u"1"_s);
        QCOMPARE(readFile(chosen + u"Config.ini"_s), QByteArray("[Convention]\nSpeak=1\n"));
        QVERIFY(!QFile::exists(programDirectory() + u"Config.ini"_s));
    }

private:
    QString programDirectory() const { return dir->filePath(u"bin/"_s); }

    static constexpr QFileDevice::Permissions writable = QFileDevice::WriteOwner | QFileDevice::WriteGroup |
                                                          QFileDevice::WriteOther;
    static constexpr QFileDevice::Permissions open =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
        QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
        QFileDevice::ExeOther;
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_GUILESS_MAIN(SettingsDirectoryTest)
#include "tst_settingsdirectory.moc"
