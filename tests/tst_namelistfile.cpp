#include "AsNobody.h"
#include "Failure.h"
#include "NameListFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>


namespace {

// The message a load ends with, or "" when it succeeds.
QString loadMessage(const QString& path)
{
    try {
        loadNameListFile(path);
        return {};
    } catch (const Failure& failure) {
        return failure.message();
    }
}

} // namespace

class NameListFileTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void loadsTheWholeFile()
    {
        const QString path = nameListPathIn(dir->path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 20000; ++i)
            file.write(QByteArray::number(i) + "\r\n");
        file.close();
        const NameList list = loadNameListFile(path);
        QCOMPARE(list.lineCount(), 20000);
        QCOMPARE(list.line(19999), u"19999"_qs);
    }

    void pathIsAbsoluteAndClean()
    {
        QCOMPARE(nameListPathIn(dir->path() + u"/./sub/.."_qs), QDir(dir->path()).filePath(u"名单.txt"_qs));
    }

    void failuresNameThePathAndTheReason_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << u"missing"_qs << u"No such file or directory"_qs;
        QTest::newRow("dangling link") << u"dangling"_qs << u"No such file or directory"_qs;
        QTest::newRow("a directory") << u"directory"_qs << u"Is a directory"_qs;
        QTest::newRow("read error") << u"unreadable content"_qs << u"Input/output error"_qs;
    }
    void failuresNameThePathAndTheReason()
    {
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        const QString path = nameListPathIn(dir->path());
        if (setup == u"dangling")
            QVERIFY(QFile::link(dir->filePath(u"gone"_qs), path));
        else if (setup == u"directory")
            QVERIFY(QDir(dir->path()).mkdir(u"名单.txt"_qs));
        else if (setup == u"unreadable content")
            QVERIFY(QFile::link(u"/proc/self/mem"_qs, path)); // opens, but reading offset 0 fails
        QCOMPARE(loadMessage(path), u"Cannot open file \"%1\". %2"_qs.arg(path, reason));
    }

    void noReadPermission()
    {
        const QString path = nameListPathIn(dir->path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(file.setPermissions({}));
        QVERIFY(QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ExeOther));
        QCOMPARE(runAsNobody([&] { return loadMessage(path); }), u"Cannot open file \"%1\". Permission denied"_qs.arg(path));
    }

    void tooLargeIsRefusedBeforeReading()
    {
        const QString path = nameListPathIn(dir->path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(MaxNameListFileBytes + 1)); // sparse: costs no disk
        file.close();
        QCOMPARE(loadMessage(path), u"Text exceeds memo capacity"_qs);
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_GUILESS_MAIN(NameListFileTest)
#include "tst_namelistfile.moc"
