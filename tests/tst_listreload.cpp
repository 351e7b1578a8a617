#include "roll/ListReader.h"
#include "platform/ListWatcher.h"
#include "tests/support/FormFixture.h"
#include "tests/support/OpenedUrls.h"

#include <QFileSystemWatcher>
#include <QScopeGuard>
#include <QSignalSpy>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// How an editor saves the list.
using Save = std::function<void(const QString& path, const QByteArray& content)>;

const Save writtenInPlace = [](const QString& path, const QByteArray& content) { QVERIFY(writeFile(path, content)); };
// As vim, gedit and kate do: a new file next to the list, renamed over it.
const Save renamedOver = [](const QString& path, const QByteArray& content) {
    const QString temporary = path + u".new"_s;
    QVERIFY(writeFile(temporary, content));
    QCOMPARE(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
};

// Stands for the list's path in an expected box text; the path is known only to the test.
const QString ListPath = u"<list>"_s;

ListWatcher* watcherOf(const FormFixture& fixture)
{
    return fixture.form->findChild<ListWatcher*>();
}

// Makes the change and returns once the window has read the list again (its handler
// runs before the spy's).
bool rereadAfter(const FormFixture& fixture, const std::function<void()>& change)
{
    QSignalSpy reread(fixture.form->findChild<ListReader*>(), &ListReader::finished);
    change();
    return reread.wait(10'000);
}

// Changes the list's directory and nothing else, as the swap file an editor makes
// when it opens the list does, and returns once the watcher has looked at the list.
void editorOpensTheList(const FormFixture& fixture)
{
    auto* watcher = watcherOf(fixture);
    auto* files = watcher->findChild<QFileSystemWatcher*>({}, Qt::FindDirectChildrenOnly);
    auto* settle = watcher->findChild<QTimer*>({}, Qt::FindDirectChildrenOnly);
    QSignalSpy noticed(files, &QFileSystemWatcher::directoryChanged);
    QVERIFY(writeFile(fixture.dir.filePath(u".名单.txt.swp"_s), "swap"));
    QVERIFY(noticed.wait());
    QTRY_VERIFY(!settle->isActive());
}

// Starts the roll and stops it on the name, which must come up.
void rollTo(const FormFixture& fixture, const QString& name)
{
    fixture.click(u"sButton1"_s);
    QTRY_COMPARE(fixture.nameDisplay()->text(), name);
    fixture.click(u"sButton1"_s);
    QCOMPARE(fixture.startButton()->text(), u"开始"_s);
}

} // namespace

Q_DECLARE_METATYPE(Save)
Q_DECLARE_METATYPE(MessageBoxes::Kind)

// The list in use follows its file: an edit is taken up without a restart, whichever
// way the editor saves it.
class ListReloadTest : public QObject {
    Q_OBJECT
private slots:
    // The second save shows that the file is still watched after the first, even when
    // that one replaced the file.
    void everySaveIsTakenUpAtTheNextStart_data()
    {
        QTest::addColumn<Save>("first");
        QTest::addColumn<Save>("second");
        QTest::newRow("written in place") << writtenInPlace << writtenInPlace;
        QTest::newRow("renamed over") << renamedOver << renamedOver;
        QTest::newRow("renamed over, then written in place") << renamedOver << writtenInPlace;
    }
    void everySaveIsTakenUpAtTheNextStart()
    {
        QFETCH(Save, first);
        QFETCH(Save, second);
        FormFixture fixture({.list = "A\n"});
        rollTo(fixture, u"A"_s);

        QVERIFY(rereadAfter(fixture, [&] { first(fixture.listPath(), "B\n"); }));
        rollTo(fixture, u"B"_s);
        QVERIFY(rereadAfter(fixture, [&] { second(fixture.listPath(), "C\n"); }));
        rollTo(fixture, u"C"_s);
        QVERIFY(fixture.boxes().isEmpty());
    }

    void listSavedWhileRollingWaitsForTheStop()
    {
        FormFixture fixture({.list = "A\nB\n"});
        fixture.click(u"sButton1"_s);
        QTRY_COMPARE(fixture.nameDisplay()->text(), u"A"_s);

        QVERIFY(rereadAfter(fixture, [&] { writtenInPlace(fixture.listPath(), "C\n"); }));
        QTRY_COMPARE(fixture.nameDisplay()->text(), u"B"_s);
        QTRY_COMPARE(fixture.nameDisplay()->text(), u"A"_s);
        fixture.click(u"sButton1"_s);
        QCOMPARE(fixture.nameDisplay()->text(), u"A"_s);

        rollTo(fixture, u"C"_s);
    }

    // A list that shrank under the position of the last stop starts over, never
    // showing a name past its end.
    void shorterListStartsFromItsFirstName()
    {
        FormFixture fixture({.list = "A\nB\nC\n"});
        rollTo(fixture, u"B"_s);
        QVERIFY(rereadAfter(fixture, [&] { writtenInPlace(fixture.listPath(), "X\nY\n"); }));
        QSignalSpy ticks(fixture.form->findChild<QTimer*>(u"RollTimer"_s), &QTimer::timeout);
        fixture.click(u"sButton1"_s);
        QVERIFY(ticks.wait());
        QCOMPARE(fixture.nameDisplay()->text(), u"X"_s);
        fixture.click(u"sButton1"_s);
    }

    // Reported as the start-up reports it, once however often the directory changes
    // after, while the names read last keep rolling; the next good save is taken up.
    void unusableSaveIsReportedOnceAndTheOldListRolls_data()
    {
        QTest::addColumn<Prepare>("spoil");
        QTest::addColumn<MessageBoxes::Kind>("kind");
        QTest::addColumn<QString>("text");

        const QString list = u"名单.txt"_s;
        const auto cannotOpen = [](const QString& reason) {
            return u"Cannot open file \"%1\". %2."_s.arg(ListPath, reason);
        };
        QTest::newRow("emptied") << Prepare([=](const QDir& dir) { writtenInPlace(dir.filePath(list), {}); })
                                 << MessageBoxes::Kind::Message << u"名单里没人！"_s;
        QTest::newRow("emptied by a rename")
            << Prepare([=](const QDir& dir) { renamedOver(dir.filePath(list), "\xEF\xBB\xBF"); })
            << MessageBoxes::Kind::Message << u"名单里没人！"_s;
        QTest::newRow("removed") << Prepare([=](const QDir& dir) { QVERIFY(QFile::remove(dir.filePath(list))); })
                                 << MessageBoxes::Kind::Error << cannotOpen(u"No such file or directory"_s);
        QTest::newRow("replaced by a directory") << Prepare([=](const QDir& dir) {
            QVERIFY(QFile::remove(dir.filePath(list)));
            QVERIFY(dir.mkdir(list));
        }) << MessageBoxes::Kind::Error << cannotOpen(u"Is a directory"_s);
        QTest::newRow("replaced by a FIFO") << Prepare([=](const QDir& dir) {
            QVERIFY(QFile::remove(dir.filePath(list)));
            QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(list)).constData(), 0666), 0);
        }) << MessageBoxes::Kind::Error << cannotOpen(u"It is a named pipe (FIFO), not a regular file"_s);
    }
    void unusableSaveIsReportedOnceAndTheOldListRolls()
    {
        QFETCH(Prepare, spoil);
        QFETCH(MessageBoxes::Kind, kind);
        QFETCH(QString, text);
        FormFixture fixture({.list = "A\n"});
        const QDir dir(fixture.dir.path());

        QVERIFY(rereadAfter(fixture, [&] { spoil(dir); }));
        QCOMPARE(fixture.boxes().size(), 1);
        QCOMPARE(fixture.boxes()[0].kind, kind);
        QCOMPARE(fixture.boxes()[0].text, QString(text).replace(ListPath, fixture.listPath()));

        editorOpensTheList(fixture);
        QCOMPARE(fixture.boxes().size(), 1);

        rollTo(fixture, u"A"_s);
        if (QFileInfo(fixture.listPath()).isDir())
            QVERIFY(dir.rmdir(u"名单.txt"_s));
        else
            QFile::remove(fixture.listPath());
        QVERIFY(rereadAfter(fixture, [&] { writtenInPlace(fixture.listPath(), "B\n"); }));
        rollTo(fixture, u"B"_s);
        QCOMPARE(fixture.boxes().size(), 1);
    }

    // The start-up stops at a missing list, before the voice setting, and reports it
    // once; the list's first save runs the rest of it, once. The empty file that
    // 编辑名单 makes for the editor is no save.
    void missingListThatAppearsFinishesTheStartUp_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("editButtonFirst");
        QTest::addColumn<bool>("voiceOn");
        QTest::addColumn<QStringList>("heard"); // the voice's calls once the list is read
        const QByteArray on = "[Convention]\nSpeak=1\n";
        const QStringList voiceSettings{u"volume 100"_s, u"rate 0"_s};
        QTest::newRow("voice on") << on << false << true << voiceSettings;
        QTest::newRow("voice off") << QByteArray("[Convention]\nSpeak=0\n") << false << false << QStringList();
        QTest::newRow("made by 编辑名单 first") << on << true << true << voiceSettings;
    }
    void missingListThatAppearsFinishesTheStartUp()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, editButtonFirst);
        QFETCH(bool, voiceOn);
        QFETCH(QStringList, heard);
        const OpenedUrls opened; // no real desktop opener may start
        FormFixture fixture({.list = FormFixture::NoFile, .settings = settings});
        QCOMPARE(fixture.boxes().size(), 1);
        QVERIFY(!fixture.voiceBox()->isChecked());
        QVERIFY(fixture.spoken.isEmpty());
        if (editButtonFirst) {
            fixture.click(u"编辑名单"_s);
            QTRY_COMPARE(opened.urls().size(), 1);
        }
        editorOpensTheList(fixture);
        QCOMPARE(fixture.boxes().size(), 1);
        QVERIFY(!fixture.voiceBox()->isChecked());

        QVERIFY(rereadAfter(fixture, [&] { writtenInPlace(fixture.listPath(), "A\n"); }));
        QCOMPARE(fixture.voiceBox()->isChecked(), voiceOn);
        QCOMPARE(fixture.spoken, heard);
        rollTo(fixture, u"A"_s);

        QVERIFY(rereadAfter(fixture, [&] { writtenInPlace(fixture.listPath(), "B\n"); }));
        rollTo(fixture, u"B"_s);
        if (voiceOn)
            heard += QStringList{u"speak A"_s, u"speak B"_s};
        QCOMPARE(fixture.spoken, heard);
        QCOMPARE(fixture.boxes().size(), 1);
        QCOMPARE(fixture.configText(), settings);
    }

    // Folders unpacked from archives made on Chinese Windows have GBK bytes in their
    // names, which no text form of the path carries.
    void listInAFolderNamedInGbkIsWatched()
    {
        const QByteArray gbkName = "\xB5\xE3\xC3\xFB"; // 点名
        QByteArray folder;
        FormFixture fixture({.prepare = [&](const QDir& dir) {
            folder = QFile::encodeName(dir.path()) + '/' + gbkName;
            QCOMPARE(::mkdir(folder.constData(), 0700), 0);
            QCOMPARE(::chdir(folder.constData()), 0);
            QVERIFY(writeFile(u"名单.txt"_s, "A\n"));
        }});
        const QByteArray list = folder + "/名单.txt";
        // QTemporaryDir cannot remove what a QString cannot name.
        const auto removeFolder = qScopeGuard([&] {
            ::unlink(list.constData());
            ::rmdir(folder.constData());
        });
        rollTo(fixture, u"A"_s);

        QVERIFY(rereadAfter(fixture, [&] {
            const int file = ::open(list.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            QVERIFY(file >= 0);
            QCOMPARE(::write(file, "B\n", 2), 2);
            ::close(file);
        }));
        rollTo(fixture, u"B"_s);
        QVERIFY(fixture.boxes().isEmpty());
    }
};

QTEST_MAIN(ListReloadTest)
#include "tst_listreload.moc"
