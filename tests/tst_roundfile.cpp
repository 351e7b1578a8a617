#include "roll/Failure.h"
#include "roll/NameList.h"
#include "roll/RoundFile.h"
#include "tests/support/AsNobody.h"
#include "tests/support/ReadOnlyMount.h"
#include "tests/support/TestFiles.h"
#include "tests/support/FailureMessage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <functional>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using Entries = std::vector<EntryKey>;
Q_DECLARE_METATYPE(Entries)
// What a row puts where the round file is looked for, made at its path.
using Make = void (*)(const QString& path);
Q_DECLARE_METATYPE(Make)

namespace {

// 点名 ("roll call") in GBK, as folders unpacked from archives made on Chinese
// Windows are named; the same characters in UTF-8 name another folder.
const QByteArray GbkName = "\xB5\xE3\xC3\xFB";

const QString Damaged = u"每人一次的记录已损坏，已重新开始一轮：%1\n%2"_s;
const QString Unreadable = u"每人一次的记录无法读取，已重新开始一轮：%1\n%2"_s;
// The round goes on in memory; the teacher hears of it once, with the reason.
const QString NotSaved =
    u"每人一次的记录无法保存：%1\n%2\n点名照常进行，本轮已点到的人仍然记着；在能够保存之前，不再提示。"_s;

void aFifo(const QString& path)
{
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
}

void aDirectory(const QString& path)
{
    QVERIFY(QDir().mkdir(path));
}

void tooLarge(const QString& path)
{
    QVERIFY(writeFile(path, {}) && QFile::resize(path, RoundFile::MaxBytes + 1)); // sparse
}

void aLinkToADevice(const QString& path)
{
    QVERIFY(QFile::link(u"/dev/zero"_s, path));
}

std::optional<ino_t> inodeOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status.st_ino;
}

// Runs `step` in a child with a mount namespace of its own (and a user namespace, so
// that no root is needed), as `unshare -rm` does; its exit status, 77 when the system
// gives no such namespace.
int inMountNamespace(const std::function<int()>& step)
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t child = ::fork();
    if (child == 0) {
        const auto put = [](const char* file, const QByteArray& text) {
            QFile map(QString::fromLatin1(file));
            return map.open(QIODevice::WriteOnly) && map.write(text) == text.size();
        };
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !put("/proc/self/setgroups", "deny") ||
            !put("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1") ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        ::_exit(step());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

class RoundFileTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void roundTrips_data()
    {
        QTest::addColumn<Entries>("called");
        QTest::newRow("nobody yet") << Entries{};
        QTest::newRow("one name") << Entries{{u"张三"_s, 1}};
        QTest::newRow("equal lines are separate entries, in the order called")
            << Entries{{u"张三"_s, 2}, {u"李四"_s, 1}, {u"张三"_s, 1}};
        QTest::newRow("tabs and spaces stay")
            << Entries{{u" 张 三 "_s, 1}, {u"\t王\t五\t"_s, 1}, {u"  "_s, 2}, {u"1\t2"_s, 3}};
        QTest::newRow("an empty line") << Entries{{QString(), 4}};
        QTest::newRow("a byte-order mark at the start of a name") << Entries{{u"\uFEFF张三"_s, 1}};
        QTest::newRow("characters beyond the basic plane, controls, other separators")
            << Entries{{u"😀𠀀"_s, 1}, {u"a\0b\u0085c\u2028d\u000Be\u000Cf"_s, 1}, {u"\uFFFF\uFFFD"_s, 1}};
        QTest::newRow("names that look like lines of the file")
            << Entries{{u"rollcall round 1"_s, 1}, {u"list: /名单.txt"_s, 1}, {u"1\t张三"_s, 1}};
        QTest::newRow("the largest occurrence") << Entries{{u"x"_s, INT_MAX}};
    }
    void roundTrips()
    {
        QFETCH(Entries, called);
        RoundFile(settings(), list()).save(called);
        QCOMPARE(RoundFile(settings(), list()).load(), called);
    }

    // People read it; the file's name alone ties it to its list, so a folder named
    // in GBK is shown as it reads, not as it is stored.
    void textIsPlainUtf8()
    {
        const QByteArray folder = QFile::encodeName(dir->path()) + '/' + GbkName;
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
        const auto removeIt = qScopeGuard([&] { ::rmdir(folder.constData()); });
        RoundFile round(settings(), NameListPath::inDirectory(folder));
        round.save({{u"张三"_s, 2}, {u" 李四"_s, 1}});

        QCOMPARE(readFile(round.path()).value_or("<unreadable>"),
                 "rollcall round 1\nlist: " + dir->path().toUtf8() + "/点名/名单.txt\n2\t张三\n1\t 李四\n");
    }

    void listFolderWithALineBreak()
    {
        const QByteArray folder = QFile::encodeName(dir->path()) + "/三年\r\n二班";
        RoundFile round(settings(), NameListPath::inDirectory(folder));
        round.save({{u"张三"_s, 1}});
        QCOMPARE(round.load(), (Entries{{u"张三"_s, 1}}));
    }

    void oneFilePerList()
    {
        const QByteArray root = QFile::encodeName(dir->path());
        const NameListPath gbk = NameListPath::inDirectory(root + '/' + GbkName);
        const NameListPath utf8 = NameListPath::inDirectory(root + "/点名");
        QCOMPARE(gbk.display(), utf8.display());
        RoundFile(settings(), gbk).save({{u"张三"_s, 1}});

        QCOMPARE(RoundFile(settings(), utf8).load(), Entries{});
        QCOMPARE(RoundFile(settings(), gbk).load(), (Entries{{u"张三"_s, 1}}));
        QCOMPARE(RoundFile(settings(), gbk).path(), RoundFile(settings(), gbk).path());
        QVERIFY(RoundFile(settings(), gbk).path() != RoundFile(settings(), utf8).path());
        QVERIFY(RoundFile(settings(), gbk).path().startsWith(settings() + u"rounds/"_s));
    }

    void nothingIsWrittenBeforeTheFirstSave()
    {
        RoundFile round(settings(), list());
        QCOMPARE(round.load(), Entries{});
        QVERIFY(!QFileInfo::exists(settings()));

        round.save({{u"张三"_s, 1}});
        QCOMPARE(QDir(settings() + u"rounds"_s).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(round.path()).fileName()});
    }

    // Only what a save writes is read back; anything else is a damaged round, and
    // the next save replaces it.
    void damagedRoundsAreReported_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        const QByteArray head = "rollcall round 1\nlist: /名单.txt\n";
        const QString firstLine = u"第一行不是“rollcall round 1”"_s;
        const QString secondLine = u"第二行不是“list: 名单的路径”"_s;
        const QString notUtf8 = u"它不是 UTF-8 文本"_s;
        const QString line3 = u"第 3 行不是“次数<Tab>名字”"_s;
        QTest::newRow("empty") << QByteArray() << firstLine;
        QTest::newRow("another version") << QByteArray("rollcall round 2\nlist: /名单.txt\n") << firstLine;
        QTest::newRow("a byte-order mark first") << "\xEF\xBB\xBF" + head << firstLine;
        QTest::newRow("Windows line breaks") << QByteArray("rollcall round 1\r\nlist: /名单.txt\r\n") << firstLine;
        QTest::newRow("no list line") << QByteArray("rollcall round 1\n1\t张三\n") << secondLine;
        QTest::newRow("only the first line") << QByteArray("rollcall round 1\n") << secondLine;
        QTest::newRow("a CR in the list line") << QByteArray("rollcall round 1\nlist: /名单.txt\r\n") << secondLine;
        QTest::newRow("cut off in the header") << QByteArray("rollcall round 1\nlist: /名单") << u"最后一行没有换行，记录不完整"_s;
        QTest::newRow("a GBK name") << head + "1\t\xD5\xC5\xC8\xFD\n" << notUtf8;
        QTest::newRow("an overlong form") << head + "1\t\xC0\xAF\n" << notUtf8;
        QTest::newRow("an encoded surrogate") << head + "1\t\xED\xA0\x80\n" << notUtf8;
        QTest::newRow("a CR LF line break") << head + "1\t张三\r\n" << line3;
        QTest::newRow("an empty line") << head + "\n" << line3;
        QTest::newRow("no tab") << head + "1张三\n" << line3;
        QTest::newRow("no occurrence") << head + "\t张三\n" << line3;
        QTest::newRow("occurrence 0") << head + "0\t张三\n" << line3;
        QTest::newRow("a leading zero") << head + "01\t张三\n" << line3;
        QTest::newRow("a plus sign") << head + "+1\t张三\n" << line3;
        QTest::newRow("a minus sign") << head + "-1\t张三\n" << line3;
        QTest::newRow("a space before the occurrence") << head + " 1\t张三\n" << line3;
        QTest::newRow("a space after the occurrence") << head + "1 \t张三\n" << line3;
        QTest::newRow("a full-width digit") << head + "１\t张三\n" << line3;
        QTest::newRow("larger than an int") << head + "2147483648\t张三\n" << line3;
        QTest::newRow("far larger than an int") << head + "99999999999\t张三\n" << line3;
        QTest::newRow("the fifth line") << head + "1\ta\n2\ta\nx\n" << u"第 5 行不是“次数<Tab>名字”"_s;
    }
    void damagedRoundsAreReported()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        RoundFile round(settings(), list());
        QVERIFY(QDir().mkpath(QFileInfo(round.path()).path()));
        QVERIFY(writeFile(round.path(), content));

        QCOMPARE(messageOf([&] { round.load(); }), Damaged.arg(round.path(), reason));
        round.save({{u"张三"_s, 1}});
        QCOMPARE(round.load(), (Entries{{u"张三"_s, 1}}));
    }

    // Reading never waits nor fills the memory; a save replaces what it can.
    void unreadableRoundsAreReported_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("replacedBySave");
        QTest::newRow("a FIFO") << Make(aFifo) << u"它是命名管道（FIFO），不是普通文件。"_s << true;
        QTest::newRow("a link to a device") << Make(aLinkToADevice) << u"它是设备，不是普通文件。"_s << true;
        QTest::newRow("larger than the limit")
            << Make(tooLarge) << u"它超过了 262144 KiB 的上限。"_s << true;
        QTest::newRow("a directory") << Make(aDirectory) << u"它是文件夹，不是普通文件。"_s << false;
    }
    void unreadableRoundsAreReported()
    {
        QFETCH(Make, make);
        QFETCH(QString, reason);
        QFETCH(bool, replacedBySave);
        RoundFile round(settings(), list());
        QVERIFY(QDir().mkpath(QFileInfo(round.path()).path()));
        make(round.path());
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(messageOf([&] { round.load(); }), Unreadable.arg(round.path(), reason));
        const QString saved = messageOf([&] { round.save({{u"张三"_s, 1}}); });
        QCOMPARE(saved, replacedBySave ? QString() : NotSaved.arg(round.path(), u"Is a directory"_s));
        if (replacedBySave)
            QCOMPARE(round.load(), (Entries{{u"张三"_s, 1}}));
    }

    // rollcall writes rounds itself: one far larger than its list can need was
    // damaged, and is refused before it is read, however large it is.
    void aRoundLargerThanItsListCanNeedIsRefused()
    {
        const NameList names(u"张三\n李四\n"_s);
        RoundFile round(settings(), list());
        round.save({{u"张三"_s, 1}, {u"李四"_s, 1}});
        QCOMPARE(round.load(RoundFile::largestFor(names)), (Entries{{u"张三"_s, 1}, {u"李四"_s, 1}}));

        round.save({{u"张三"_s, 1}, {QString(100'000, u'李'), 1}});
        QCOMPARE(messageOf([&] { round.load(RoundFile::largestFor(names)); }),
                 Unreadable.arg(round.path(), u"它超过了 64 KiB 的上限。"_s));
    }

    // A stop adds its entry to the end of the file; the round is written whole only
    // when it is not the one the file holds with entries added, or the file is not
    // the one this round left there.
    void savesAppendWhileTheFileHoldsTheRoundSoFar_data()
    {
        QTest::addColumn<Entries>("next");
        QTest::addColumn<Make>("meddle");
        QTest::addColumn<bool>("appended");
        const Make none = [](const QString&) {};
        QTest::newRow("one more called") << Entries{A, B, C} << none << true;
        QTest::newRow("two more called") << Entries{A, B, C, {u"张三"_s, 2}} << none << true;
        QTest::newRow("nobody more") << Entries{A, B} << none << true;
        QTest::newRow("a new round") << Entries{C} << none << false;
        QTest::newRow("a new round, as long as the last") << Entries{C, B} << none << false;
        QTest::newRow("an entry left the list") << Entries{B, C} << none << false;
        QTest::newRow("written by someone else, same length")
            << Entries{A, B, C} << Make([](const QString& path) {
                   QFile file(path);
                   QVERIFY(file.open(QIODevice::ReadWrite));
                   QVERIFY(file.seek(file.size() - 3) && file.write("X\n") == 2);
               }) << false;
        QTest::newRow("replaced by someone else") << Entries{A, B, C} << Make([](const QString& path) {
            QVERIFY(QFile::rename(path, path + u".old"_s) && QFile::copy(path + u".old"_s, path));
        }) << false;
        // Still linked elsewhere, so that the new file cannot be given its inode.
        QTest::newRow("removed") << Entries{A, B, C} << Make([](const QString& path) {
            QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(path + u".old"_s).constData()), 0);
            QVERIFY(QFile::remove(path));
        }) << false;
    }
    void savesAppendWhileTheFileHoldsTheRoundSoFar()
    {
        QFETCH(Entries, next);
        QFETCH(Make, meddle);
        QFETCH(bool, appended);
        RoundFile round(settings(), list());
        round.save({A, B});
        const auto before = inodeOf(round.path());
        meddle(round.path());
        if (QTest::currentTestFailed())
            return;

        round.save(next);
        QCOMPARE(readFile(round.path()).value_or("<unreadable>"), textOf(next));
        QCOMPARE(inodeOf(round.path()) == before, appended);
        QCOMPARE(RoundFile(settings(), list()).load(), next);
    }

    // A round read at start-up is added to, not rewritten, at the first stop.
    void aLoadedRoundIsAppendedTo()
    {
        RoundFile(settings(), list()).save({A, B});
        RoundFile round(settings(), list());
        QCOMPARE(round.load(), (Entries{A, B}));
        const auto before = inodeOf(round.path());
        round.save({A, B, C});
        QCOMPARE(inodeOf(round.path()), before);
        QCOMPARE(readFile(round.path()).value_or("<unreadable>"), textOf({A, B, C}));
    }

    // Power lost in the middle of an append leaves part of its line, without the line
    // break, or zeros where the system had not yet written it: the round before it
    // stays, and the next save goes on from it.
    void anAppendCutShortKeepsTheRoundBeforeIt_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("in the occurrence") << QByteArray("1");
        QTest::newRow("after the tab") << QByteArray("1\t");
        QTest::newRow("in the name") << QByteArray("1\t张");
        QTest::newRow("in a character") << QByteArray("1\t\xE5\xBC");
        QTest::newRow("zeros") << QByteArray(7, '\0');
        QTest::newRow("a whole line and part of another") << QByteArray("1\tC\n2\t");
    }
    void anAppendCutShortKeepsTheRoundBeforeIt()
    {
        QFETCH(QByteArray, tail);
        RoundFile(settings(), list()).save({A, B});
        RoundFile round(settings(), list());
        QFile file(round.path());
        QVERIFY(file.open(QIODevice::Append) && file.write(tail) == tail.size());
        file.close();
        const Entries before = tail.contains('\n') ? Entries{A, B, C} : Entries{A, B};

        Entries loaded;
        QCOMPARE(messageOf([&] { loaded = round.load(); }), QString());
        QCOMPARE(loaded, before);
        Entries next = before;
        next.push_back({u"李四"_s, 7});
        round.save(next);
        QCOMPARE(readFile(round.path()).value_or("<unreadable>"), textOf(next));
        QCOMPARE(RoundFile(settings(), list()).load(), next);
    }

    // Each sheet of a workbook is a class with a round of its own; a workbook taken
    // without a sheet named keeps the round it had.
    void eachSheetKeepsARoundOfItsOwn()
    {
        QVERIFY(writeFile(dir->filePath(u"名单-三年级.xlsx"_s), "a workbook"));
        const NameListPath workbook =
            NameListPath::inDirectory(QFile::encodeName(dir->path() + u'/')).withFileName("名单-三年级.xlsx");
        RoundFile(settings(), workbook.withSheet(u"一班"_s)).save({A});
        RoundFile(settings(), workbook.withSheet(u"二班"_s)).save({B});
        RoundFile(settings(), workbook).save({A, B});
        QCOMPARE(RoundFile(settings(), workbook.withSheet(u"一班"_s)).load(), (std::vector<EntryKey>{A}));
        QCOMPARE(RoundFile(settings(), workbook.withSheet(u"二班"_s)).load(), (std::vector<EntryKey>{B}));
        QCOMPARE(RoundFile(settings(), workbook).load(), (std::vector<EntryKey>{A, B}));
    }

    // A list has one round whichever path reaches its folder, and keeps it when the
    // list is saved by rename (a new inode for the file, not for its folder).
    void oneRoundThroughEveryPathToTheList_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a link to the folder") << u"link"_s;
        QTest::newRow("the folder mounted a second time") << u"bind"_s;
        QTest::newRow("the list saved by rename") << u"rename"_s;
    }
    void oneRoundThroughEveryPathToTheList()
    {
        QFETCH(QString, how);
        const QString folder = dir->filePath(u"三年二班"_s);
        const QString second = dir->filePath(u"另一条路"_s);
        QVERIFY(QDir().mkpath(folder) && writeFile(folder + u"/名单.txt"_s, "A\nB\nC\n"));
        const NameListPath list = NameListPath::inDirectory(QFile::encodeName(folder));
        const NameListPath other = NameListPath::inDirectory(QFile::encodeName(second));
        if (how == u"link") {
            QVERIFY(QFile::link(folder, second));
            RoundFile(settings(), other).save({A, B});
        } else if (how == u"bind") {
            QVERIFY(QDir().mkpath(second));
            const int saved = inMountNamespace([&] {
                if (::mount(QFile::encodeName(folder).constData(), QFile::encodeName(second).constData(), nullptr,
                            MS_BIND, nullptr) != 0)
                    return 77;
                RoundFile(settings(), other).save({A, B});
                return 0;
            });
            if (saved == 77)
                QSKIP("no mount namespace of its own here (unshare refused)");
            QCOMPARE(saved, 0);
        } else {
            RoundFile(settings(), list).save({A, B});
            QVERIFY(writeFile(folder + u"/.名单.txt.new"_s, "A\nB\nC\nD\n") &&
                    ::rename(QFile::encodeName(folder + u"/.名单.txt.new"_s).constData(),
                             QFile::encodeName(folder + u"/名单.txt"_s).constData()) == 0);
        }
        QCOMPARE(RoundFile(settings(), list).load(), (Entries{A, B}));
        QCOMPARE(QDir(settings() + u"rounds"_s).count(), 3u); // ".", ".." and the one round
    }

    // Rounds were named by the list's path before: a round kept so is read, and the
    // first save moves it to its new name, adding to it.
    void aRoundNamedByThePathIsTakenOver()
    {
        const QString oldName = settings() + u"rounds/"_s +
                                QString::fromLatin1(QCryptographicHash::hash(list().bytes(), QCryptographicHash::Sha256).toHex()) +
                                u".txt"_s;
        QVERIFY(QDir().mkpath(settings() + u"rounds"_s) && writeFile(oldName, textOf({A, B})));
        RoundFile round(settings(), list());
        QVERIFY(round.path() != oldName);
        QCOMPARE(round.load(), (Entries{A, B}));

        round.save({A, B, C});
        QVERIFY(!QFileInfo::exists(oldName));
        QCOMPARE(readFile(round.path()).value_or("<unreadable>"), textOf({A, B, C}));
        QCOMPARE(RoundFile(settings(), list()).load(), (Entries{A, B, C}));
    }

    void aDamagedRoundNamedByThePathIsReportedByThatName()
    {
        const QString oldName = settings() + u"rounds/"_s +
                                QString::fromLatin1(QCryptographicHash::hash(list().bytes(), QCryptographicHash::Sha256).toHex()) +
                                u".txt"_s;
        QVERIFY(QDir().mkpath(settings() + u"rounds"_s) && writeFile(oldName, "rollcall round 9\n"));
        RoundFile round(settings(), list());
        QCOMPARE(messageOf([&] { round.load(); }), Damaged.arg(oldName, u"第一行不是“rollcall round 1”"_s));
        round.save({C});
        QVERIFY(!QFileInfo::exists(oldName));
        QCOMPARE(RoundFile(settings(), list()).load(), Entries{C});
    }

    void roundsFolderIsAFile()
    {
        QVERIFY(QDir().mkpath(settings()));
        QVERIFY(writeFile(settings() + u"rounds"_s, {}));
        RoundFile round(settings(), list());
        QCOMPARE(messageOf([&] { round.load(); }), Unreadable.arg(round.path(), u"Not a directory"_s));
        QCOMPARE(messageOf([&] { round.save({}); }), NotSaved.arg(round.path(), u"Not a directory"_s));
        // Said once, not at every pick, until a save succeeds again.
        QCOMPARE(messageOf([&] { round.save({{u"张三"_s, 1}}); }), QString());
        QVERIFY(QFile::remove(settings() + u"rounds"_s));
        QCOMPARE(messageOf([&] { round.save({{u"张三"_s, 1}}); }), QString());
        QVERIFY(QDir(settings() + u"rounds"_s).removeRecursively());
        QVERIFY(writeFile(settings() + u"rounds"_s, {}));
        QCOMPARE(messageOf([&] { round.save({}); }), NotSaved.arg(round.path(), u"Not a directory"_s));
    }

    // A save that fails leaves the round saved before as it was, and says why: in a
    // home that cannot be written it is the first folder on the way to the rounds that
    // cannot be made.
    void readOnlyPlacesRefuseTheSave_data()
    {
        QTest::addColumn<QString>("made");     // the folders there, below the home
        QTest::addColumn<bool>("saved");       // a round was saved before
        QTest::addColumn<QString>("readOnly"); // below the home
        QTest::newRow("no round yet, read-only settings folder") << u"config/rollcall"_s << false
                                                                 << u"config/rollcall"_s;
        QTest::newRow("a round, read-only rounds folder") << u"config/rollcall"_s << true
                                                          << u"config/rollcall/rounds"_s;
        QTest::newRow("no settings folder yet, read-only home") << QString() << false << u"."_s;
        QTest::newRow("no settings folder yet, read-only config folder") << u"config"_s << false << u"config"_s;
    }
    void readOnlyPlacesRefuseTheSave()
    {
        QFETCH(QString, made);
        QFETCH(bool, saved);
        QFETCH(QString, readOnly);
        RoundFile round(settings(), list());
        QVERIFY(made.isEmpty() || QDir(dir->path()).mkpath(made));
        if (saved)
            round.save({{u"张三"_s, 1}});
        // Open to "nobody" on the way, so that only the read-only folder stops it.
        for (QString folder = made; !folder.isEmpty(); folder = folder.section(u'/', 0, -2))
            QCOMPARE(::chmod(QFile::encodeName(dir->filePath(folder)).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir->path()).constData(), 0755), 0);
        const QByteArray readOnlyPath = QFile::encodeName(QDir::cleanPath(dir->filePath(readOnly)));
        if (saved)
            QCOMPARE(::chmod(QFile::encodeName(QFileInfo(round.path()).path()).constData(), 0755), 0);
        QCOMPARE(::chmod(readOnlyPath.constData(), 0555), 0);

        const QString message = runAsNobody([&] { return messageOf([&] { round.save({{u"李四"_s, 1}}); }); });
        QCOMPARE(::chmod(readOnlyPath.constData(), 0755), 0);

        QCOMPARE(message, NotSaved.arg(round.path(), u"Permission denied"_s));
        QCOMPARE(round.load(), (saved ? Entries{{u"张三"_s, 1}} : Entries{}));
    }

    // The same on a file system mounted read-only, where root is refused too: the
    // system's own reason is given, whichever folder is missing.
    void readOnlyFileSystemRefusesTheSave_data()
    {
        QTest::addColumn<QString>("made"); // the folders there, below the home
        QTest::addColumn<bool>("saved");   // a round was saved before
        QTest::newRow("no settings folder yet") << QString() << false;
        QTest::newRow("no round yet") << u"config/rollcall"_s << false;
        QTest::newRow("a round saved before") << u"config/rollcall"_s << true;
    }
    void readOnlyFileSystemRefusesTheSave()
    {
        QFETCH(QString, made);
        QFETCH(bool, saved);
        const QString home = dir->filePath(u"home"_s);
        QVERIFY(QDir().mkdir(home));
        RoundFile round(home + u"/config/rollcall/"_s, list());
        const auto prepare = [&] {
            if (!made.isEmpty() && !QDir(home).mkpath(made))
                return u"cannot make "_s + made;
            return saved ? messageOf([&] { round.save({{u"张三"_s, 1}}); }) : QString();
        };
        const auto saveAndReadBack = [&] {
            QString seen = messageOf([&] { round.save({{u"李四"_s, 1}}); });
            for (const EntryKey& entry : round.load())
                seen += u"\nkept: "_s + entry.name;
            return seen;
        };

        const ReadOnlyRun run = runOnReadOnlyMount(home, prepare, saveAndReadBack);
        if (run.outcome == ReadOnlyRun::Outcome::CannotMount)
            QSKIP(qPrintable(u"no read-only file system can be mounted here: "_s + run.output));
        QVERIFY2(run.outcome == ReadOnlyRun::Outcome::Ran, qPrintable(run.output));
        QCOMPARE(run.output, NotSaved.arg(round.path(), u"Read-only file system"_s) +
                                 (saved ? u"\nkept: 张三"_s : QString()));
    }

private:
    static inline const EntryKey A{u"张三"_s, 1};
    static inline const EntryKey B{u"李四"_s, 1};
    static inline const EntryKey C{u"C"_s, 1};

    QByteArray textOf(const Entries& called) const
    {
        QByteArray text = "rollcall round 1\nlist: " + list().display().toUtf8() + '\n';
        for (const EntryKey& entry : called)
            text += QByteArray::number(entry.occurrence) + '\t' + entry.name.toUtf8() + '\n';
        return text;
    }

    QString settings() const { return dir->filePath(u"config/rollcall/"_s); }
    NameListPath list() const { return NameListPath::inDirectory(QFile::encodeName(dir->path())); }

    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_GUILESS_MAIN(RoundFileTest)
#include "tst_roundfile.moc"
