#include "app/MessageBoxes.h"
#include "app/ShellExecute.h"
#include "tests/support/OpenedUrls.h"

#include <QApplication>
#include <QTest>
#include <QThread>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

const QString ListPath = u"/home/老师/课 表/名单.txt"_s;
// Shell lines that hold the fake opener until the test creates "released" beside it.
const QByteArray UntilReleased = "cd \"${0%/*}\"\nwhile [ ! -e released ]; do /bin/sleep 0.05; done\n";

} // namespace

// The desktop's opener, faked on PATH: what it is handed, and every verdict it can
// give, reaching the error box from the GUI thread while nothing waits for it.
class ShellExecuteTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        boxes.clear();
        MessageBoxes::interceptForTests([this](const MessageBoxes::Shown& box) {
            boxes << box;
            onGuiThread = QThread::currentThread() == qApp->thread();
        });
    }
    void cleanup() { MessageBoxes::interceptForTests({}); }

    void everyVerdictOfTheOpener_data()
    {
        QTest::addColumn<QByteArray>("then");
        QTest::addColumn<QString>("box"); // empty: none

        const QString cannot = u"Cannot open \"%1\". "_s.arg(ListPath);
        QTest::newRow("opened") << QByteArray("exit 0") << QString();
        QTest::newRow("no method available")
            << QByteArray("exit 3") << cannot + u"There is no program to open it with: xdg-open knows none for it."_s;
        QTest::newRow("file not found") << QByteArray("exit 2") << cannot + u"xdg-open cannot find it."_s;
        QTest::newRow("action failed")
            << QByteArray("exit 4") << cannot + u"The program meant to open it failed: xdg-open ended with status 4."_s;
        QTest::newRow("bad command line") << QByteArray("exit 1") << cannot + u"xdg-open ended with status 1."_s;
        QTest::newRow("crashed") << QByteArray("kill -KILL $$") << cannot + u"xdg-open crashed."_s;
    }
    void everyVerdictOfTheOpener()
    {
        QFETCH(QByteArray, then);
        QFETCH(QString, box);
        OpenedUrls opener(then);
        QWidget owner;
        ShellExecute(&owner, QUrl::fromLocalFile(ListPath));
        QTRY_COMPARE(opener.urls(), QList<QUrl>{QUrl::fromLocalFile(ListPath)});
        if (box.isEmpty()) {
            QTest::qWait(300); // a verdict would have come by now
            QVERIFY(boxes.isEmpty());
            return;
        }
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MessageBoxes::Kind::Error);
        QCOMPARE(boxes[0].text, box);
        QVERIFY(onGuiThread);
    }

    void noOpenerInstalled_data()
    {
        QTest::addColumn<QByteArray>("script"); // the xdg-open on PATH; empty: none at all
        QTest::newRow("none on PATH") << QByteArray();
        QTest::newRow("not executable") << QByteArray("#!/bin/sh\nexit 0\n");
    }
    void noOpenerInstalled()
    {
        QFETCH(QByteArray, script);
        OwnPath path;
        if (!script.isEmpty())
            QVERIFY(writeFile(path.filePath(u"xdg-open"_s), script));
        QWidget owner;
        ShellExecute(&owner, QUrl::fromLocalFile(ListPath));
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, u"Cannot open \"%1\". There is no program to open it with: xdg-open is not installed."_s
                                    .arg(ListPath));
    }

    void openerThatCannotStart()
    {
        OwnPath path;
        path.addProgram(u"xdg-open"_s, "#!/nonexistent/interpreter\n");
        QWidget owner;
        ShellExecute(&owner, QUrl(u"https://rollcall.example.org/?Kestrel"_s));
        QTRY_COMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].text.startsWith(
                     u"Cannot open \"https://rollcall.example.org/?Kestrel\". xdg-open could not be started: "_s),
                 qPrintable(boxes[0].text));
    }

    void addressesReachTheOpenerByteForByte_data()
    {
        QTest::addColumn<QUrl>("target");
        QTest::addColumn<QByteArray>("argument");
        QTest::newRow("web page with a query")
            << QUrl(u"https://rollcall.example.org/?Kestrel"_s) << QByteArray("https://rollcall.example.org/?Kestrel");
        QTest::newRow("Chinese file name with a space")
            << QUrl::fromLocalFile(ListPath)
            << QByteArray("file:///home/%E8%80%81%E5%B8%88/%E8%AF%BE%20%E8%A1%A8/%E5%90%8D%E5%8D%95.txt");
        QTest::newRow("directory name in GBK, not UTF-8")
            << QUrl::fromEncoded("file:///tmp/%D6%D0%CE%C4/%E5%90%8D%E5%8D%95.txt")
            << QByteArray("file:///tmp/%D6%D0%CE%C4/%E5%90%8D%E5%8D%95.txt");
        QTest::newRow("shell characters are not interpreted")
            << QUrl::fromLocalFile(u"/tmp/$(touch x); 'a' `b`.txt"_s)
            << QByteArray("file:///tmp/$(touch%20x);%20'a'%20%60b%60.txt");
    }
    void addressesReachTheOpenerByteForByte()
    {
        QFETCH(QUrl, target);
        QFETCH(QByteArray, argument);
        OpenedUrls opener;
        QWidget owner;
        ShellExecute(&owner, target);
        QTRY_COMPARE(opener.arguments(), QList<QByteArray>{argument});
    }

    // The verdict of an opener that takes its time comes when it is given, and the
    // program has gone on meanwhile.
    void nothingWaitsForTheVerdict()
    {
        OpenedUrls opener(UntilReleased + "exit 3");
        QWidget owner;
        ShellExecute(&owner, QUrl::fromLocalFile(ListPath));
        QTRY_COMPARE(opener.urls().size(), 1);
        QTest::qWait(100);
        QVERIFY(boxes.isEmpty());
        QVERIFY(writeFile(opener.filePath(u"released"_s), {}));
        QTRY_COMPARE(boxes.size(), 1);
        QVERIFY(boxes[0].text.endsWith(u": xdg-open knows none for it."_s));
    }

    // The user's editor may stay open for as long as it likes: closing the window does
    // not take it down, and a verdict that comes later has nobody left to tell.
    void theOpenerOutlivesTheWindow()
    {
        OpenedUrls opener(UntilReleased + "echo survived > outlived\nexit 3");
        auto owner = std::make_unique<QWidget>();
        ShellExecute(owner.get(), QUrl::fromLocalFile(ListPath));
        QTRY_COMPARE(opener.urls().size(), 1);
        owner.reset();
        QVERIFY(writeFile(opener.filePath(u"released"_s), {}));
        QTRY_COMPARE(readFile(opener.filePath(u"outlived"_s)), std::optional<QByteArray>("survived\n"));
        QTest::qWait(200);
        QVERIFY(boxes.isEmpty());
    }

private:
    QList<MessageBoxes::Shown> boxes;
    bool onGuiThread = false;
};

QTEST_MAIN(ShellExecuteTest)
#include "tst_shellexecute.moc"
