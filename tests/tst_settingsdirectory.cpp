#include "roll/Failure.h"
#include "roll/IniFile.h"
#include "roll/SettingsDirectory.h"
#include "tests/support/AsNobody.h"
#include "tests/support/Requirement.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Where the settings file goes, given the program's directory, which each test makes anew.
using Place = std::function<QString(const QString& programDirectory)>;

Place at(const QString& directory)
{
    return [directory](const QString&) { return directory; };
}

// The settings directory under the home the password database lists for whoever asks.
QString listedUserDefault(const QString&)
{
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QFile::decodeName(entry->pw_dir) + u"/.config/rollcall/"_s : u"<not listed>"_s;
}

// The chosen directory, or the message of the failure to choose one.
QString placeOrFailure(const std::function<QString()>& choose)
{
    try {
        return choose();
    } catch (const Failure& failure) {
        return failure.message();
    }
}

// Root acting, for a while, as a user the password database does not know.
class UnlistedUser {
public:
    UnlistedUser()
    {
        uid_t uid = 40000;
        while (::getpwuid(uid))
            ++uid;
        acting = ::seteuid(uid) == 0;
    }
    ~UnlistedUser()
    {
        if (acting)
            (void)!::seteuid(0);
    }
    UnlistedUser(const UnlistedUser&) = delete;
    UnlistedUser& operator=(const UnlistedUser&) = delete;

    bool isActing() const { return acting; }

private:
    bool acting = false;
};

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
        QVERIFY(QDir(dir->path()).mkdir(u"bin"_s));
        QVERIFY(QFile::setPermissions(dir->path(), open & ~writable));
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

    // $HOME unset or empty, as a service or `env -i` leaves it: the password database
    // gives the home, and where it gives none the choice fails rather than fall to "/".
    void withoutHome_data()
    {
        QTest::addColumn<std::optional<QString>>("home"); // none: not in the environment
        QTest::addColumn<std::optional<QString>>("xdgConfigHome");
        QTest::addColumn<bool>("listedUser"); // false: a user the password database does not know
        QTest::addColumn<bool>("portable");   // false: run from where it was installed
        QTest::addColumn<Place>("expected");
        const std::optional<QString> unset;
        const std::optional<QString> empty = QString();
        const Place beside = [](const QString& programDirectory) { return programDirectory; };
        const Place noHome = [](const QString&) {
            return u"Unable to find a home directory for the settings: HOME is not set, and the password "
                   "database lists none for user ID %1"_s.arg(::geteuid());
        };

        QTest::newRow("unset HOME: the listed home") << unset << unset << true << false << Place(listedUserDefault);
        QTest::newRow("empty HOME: the listed home") << empty << unset << true << false << Place(listedUserDefault);
        QTest::newRow("relative XDG_CONFIG_HOME: the listed home")
            << unset << std::optional(u"cfg"_s) << true << false << Place(listedUserDefault);
        QTest::newRow("absolute XDG_CONFIG_HOME wins")
            << empty << std::optional(u"/srv/cfg"_s) << true << false << at(u"/srv/cfg/rollcall/"_s);
        QTest::newRow("unlisted user: a failure, not the root") << unset << unset << false << false << noHome;
        QTest::newRow("unlisted user, empty HOME") << empty << empty << false << false << noHome;
        QTest::newRow("unlisted user with XDG_CONFIG_HOME")
            << unset << std::optional(u"/srv/cfg"_s) << false << false << at(u"/srv/cfg/rollcall/"_s);
        QTest::newRow("unlisted user's portable copy") << unset << unset << false << true << beside;
    }
    void withoutHome()
    {
        QFETCH(std::optional<QString>, home);
        QFETCH(std::optional<QString>, xdgConfigHome);
        QFETCH(bool, listedUser);
        QFETCH(bool, portable);
        QFETCH(Place, expected);
        QVERIFY(QFile::setPermissions(programDirectory(), portable ? open : open & ~writable));
        QProcessEnvironment environment;
        if (home)
            environment.insert(u"HOME"_s, *home);
        if (xdgConfigHome)
            environment.insert(u"XDG_CONFIG_HOME"_s, *xdgConfigHome);
        const QString installed = portable ? u"/usr/bin/"_s : programDirectory();
        const auto choose = [&] {
            return placeOrFailure([&] { return SettingsDirectory(programDirectory(), installed, environment); });
        };

        QString chosen;
        QString wanted;
        if (listedUser) {
            chosen = runAsNobody(choose);
            wanted = runAsNobody([&] { return expected(programDirectory()); }); // the same user's home
        } else {
            REQUIRE_ROOT("only root can act as a user the password database does not know");
            const UnlistedUser unlisted;
            QVERIFY(unlisted.isActing());
            chosen = choose();
            wanted = expected(programDirectory());
        }
        QCOMPARE(chosen, wanted);
    }

    void firstWriteMakesTheUserDirectory()
    {
        QVERIFY(QFile::setPermissions(dir->path(), open)); // the home, which init() left read-only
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
