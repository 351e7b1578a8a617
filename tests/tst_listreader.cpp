#include "roll/Failure.h"
#include "roll/ListReader.h"
#include "tests/support/FailureMessage.h"
#include "tests/support/TestFiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

using namespace Qt::StringLiterals;

// The list read again on a thread of its own, handed over on the window's.
class ListReaderTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir.emplace();
        QVERIFY(dir->isValid());
    }

    void theLastSaveIsTheOneTaken()
    {
        QVERIFY(writeFile(listFile(), QByteArray(8 * 1024 * 1024, '\n') + "A\n"));
        ListReader reader(path());
        QSignalSpy finished(&reader, &ListReader::finished);
        reader.read();
        QVERIFY(writeFile(listFile(), "B\n"));
        reader.read(); // while the first read runs
        QVERIFY(finished.wait(30'000));
        QCOMPARE(reader.take().line(0), u"B"_s);
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
    }

    // Thrown where it is taken, on the window's thread, as the start-up's read throws.
    void aFailureComesWithTheTaking()
    {
        ListReader reader(path());
        QSignalSpy finished(&reader, &ListReader::finished);
        reader.read();
        QVERIFY(finished.wait(30'000));
        QVERIFY(messageOf([&] { reader.take(); }).startsWith(u"Cannot open file"_s));
    }

    // A class switched, or the window closed, in the middle of a read.
    void aReaderGoneBeforeItsReadEnds()
    {
        QVERIFY(writeFile(listFile(), QByteArray(16 * 1024 * 1024, 'A')));
        auto reader = std::make_unique<ListReader>(path());
        reader->read();
        reader.reset();
        QTest::qWait(2000); // the read ends meanwhile, and finds nobody to tell
    }

    // The window keeps turning while a large list is read.
    void theEventLoopTurnsDuringARead()
    {
        QVERIFY(writeFile(listFile(), QByteArray(32 * 1024 * 1024, '\n')));
        ListReader reader(path());
        QSignalSpy finished(&reader, &ListReader::finished);
        int turns = 0;
        QTimer turn;
        connect(&turn, &QTimer::timeout, this, [&] { ++turns; });
        turn.start(0);
        reader.read();
        QVERIFY(finished.wait(60'000));
        QVERIFY(turns > 0);
        QCOMPARE(reader.take().lineCount(), 32 * 1024 * 1024);
    }

private:
    QString listFile() const { return dir->filePath(u"名单.txt"_s); }
    NameListPath path() const { return NameListPath::inDirectory(QFile::encodeName(dir->path() + u'/')); }

    std::optional<QTemporaryDir> dir;
};

QTEST_GUILESS_MAIN(ListReaderTest)
#include "tst_listreader.moc"
