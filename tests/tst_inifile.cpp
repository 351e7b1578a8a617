#include "AsNobody.h"
#include "Failure.h"
#include "IniFile.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QStringEncoder>
#include <QTest>


class IniFileTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void speakValueRule_data()
    {
        QTest::addColumn<QByteArray>("file"); // "<none>": no file at all
        QTest::addColumn<bool>("speak");
        QTest::newRow("missing file") << QByteArray("<none>") << true;
        QTest::newRow("missing key") << QByteArray("[Convention]\nOther=0\n") << true;
        QTest::newRow("missing section") << QByteArray("[Elsewhere]\nSpeak=0\n") << true;
        QTest::newRow("1") << QByteArray("[Convention]\nSpeak=1\n") << true;
        QTest::newRow("0") << QByteArray("[Convention]\nSpeak=0\n") << false;
        QTest::newRow("0x0 is hex zero") << QByteArray("[Convention]\nSpeak=0x0\n") << false;
        QTest::newRow("0x10") << QByteArray("[Convention]\nSpeak=0x10\n") << true;
        QTest::newRow("0X1F") << QByteArray("[Convention]\nSpeak=0X1F\n") << true;
        QTest::newRow("0X00 upper-case zero") << QByteArray("[Convention]\nSpeak=0X00\n") << false;
        QTest::newRow("yes is not an integer") << QByteArray("[Convention]\nSpeak=yes\n") << true;
        QTest::newRow("-1") << QByteArray("[Convention]\nSpeak=-1\n") << true;
        QTest::newRow("empty") << QByteArray("[Convention]\nSpeak=\n") << true;
        QTest::newRow("space before 1") << QByteArray("[Convention]\nSpeak= 1\n") << true;
        QTest::newRow("space before 0") << QByteArray("[Convention]\nSpeak= 0\n") << false;
        QTest::newRow("0x is too short for hex") << QByteArray("[Convention]\nSpeak=0x\n") << true;
        QTest::newRow("1.5") << QByteArray("[Convention]\nSpeak=1.5\n") << true;
        QTest::newRow("00 is decimal zero") << QByteArray("[Convention]\nSpeak=00\n") << false;
        QTest::newRow("comma in the value") << QByteArray("[Convention]\nSpeak=0,1\n") << true;
        QTest::newRow("CR LF lines") << QByteArray("[Convention]\r\nSpeak=0\r\n") << false;
        QTest::newRow("names in another case") << QByteArray("[CONVENTION]\nspeak=0\n") << false;
        QTest::newRow("quoted") << QByteArray("[Convention]\nSpeak=\"0\"\n") << false;
        QTest::newRow("first of duplicate keys") << QByteArray("[Convention]\nSpeak=0\nSpeak=1\n") << false;
        QTest::newRow("key outside its section") << QByteArray("Speak=0\n[Convention]\n") << true;
        QTest::newRow("UTF-16 file") << QByteArray("\xFF\xFE[\0C\0o\0n\0v\0e\0n\0t\0i\0o\0n\0]\0\n\0S\0p\0e\0a\0k\0=\0000\0", 42) << false;
        QTest::newRow("garbage bytes") << QByteArray("\x01\xFF\x80[\x00\x9F=") << true;
    }
    void speakValueRule()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, speak);
        if (file != "<none>")
            QVERIFY(writeFile(path(), file));
        QCOMPARE(IniFile(path()).ReadBool(u"Convention"_qs, u"Speak"_qs, true), speak);
    }

    void readsGoToTheFileEveryTime()
    {
        IniFile ini(path());
        QVERIFY(writeFile(path(), "[Convention]\nSpeak=0\n"));
        QCOMPARE(ini.ReadBool(u"Convention"_qs, u"Speak"_qs, true), false);
        QVERIFY(writeFile(path(), "[Convention]\nSpeak=1\n"));
        QCOMPARE(ini.ReadBool(u"Convention"_qs, u"Speak"_qs, true), true);
    }

    void writeCreatesTheFileAndSection()
    {
        IniFile(path()).WriteString(u"Convention"_qs, u"Speak"_qs, u"1"_qs);
        QCOMPARE(readFile(path()).value_or(QByteArray()), QByteArray("[Convention]\nSpeak=1\n"));
    }

    void writeKeepsEverythingElse_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("value replaced in place")
            << QByteArray("; mine\n[B]\nx=1\n\n[Convention]\nSpeak=1\nVolume=7\n")
            << QByteArray("; mine\n[B]\nx=1\n\n[Convention]\nSpeak=0\nVolume=7\n");
        QTest::newRow("key added at the end of its section")
            << QByteArray("[Convention]\nVolume=7\n\n[Z]\nz=1\n")
            << QByteArray("[Convention]\nVolume=7\nSpeak=0\n\n[Z]\nz=1\n");
        QTest::newRow("section appended") << QByteArray("[A]\na=1") << QByteArray("[A]\na=1\n\n[Convention]\nSpeak=0\n");
        QTest::newRow("names match in any case, spelling kept")
            << QByteArray("[convention]\nSPEAK = 1\n") << QByteArray("[convention]\nSPEAK=0\n");
        QTest::newRow("first of duplicate sections")
            << QByteArray("[Convention]\nSpeak=1\n[Convention]\nSpeak=1\n")
            << QByteArray("[Convention]\nSpeak=0\n[Convention]\nSpeak=1\n");
        QTest::newRow("Windows line breaks kept") << QByteArray("[A]\r\na=1\r\n")
                                                  << QByteArray("[A]\r\na=1\r\n\r\n[Convention]\r\nSpeak=0\r\n");
        QStringEncoder gb18030("GB18030");
        QTest::newRow("GBK stays GBK") << QByteArray(gb18030(u"; 点名\n[Convention]\nSpeak=1\n"_qs))
                                       << QByteArray(gb18030(u"; 点名\n[Convention]\nSpeak=0\n"_qs));
        QTest::newRow("GBK whose undecodable tail is gone becomes marked UTF-8")
            << QByteArray("[A]\nx=\xD5\xBD\n\xDF") << QByteArray("\xEF\xBB\xBF[A]\nx=\xE6\x88\x98\n\n[Convention]\nSpeak=0\n");
        QTest::newRow("UTF-16 stays UTF-16")
            << QByteArray("\xFF\xFE[\0A\0]\0\n\0", 10)
            << QByteArray("\xFF\xFE[\0A\0]\0\n\0\n\0[\0C\0o\0n\0v\0e\0n\0t\0i\0o\0n\0]\0\n\0S\0p\0e\0a\0k\0=\0000\0\n\0", 54);
    }
    void writeKeepsEverythingElse()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QVERIFY(writeFile(path(), before));
        IniFile(path()).WriteString(u"Convention"_qs, u"Speak"_qs, u"0"_qs);
        QCOMPARE(readFile(path()).value_or(QByteArray()), after);
    }

    void writeFailuresNameTheFile_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("directory is a file") << u"file as directory"_qs;
        QTest::newRow("settings file is a directory") << u"directory as file"_qs;
    }
    void writeFailuresNameTheFile()
    {
        QFETCH(QString, setup);
        QString target = path();
        if (setup == u"file as directory") {
            QVERIFY(writeFile(dir->filePath(u"plain"_qs), ""));
            target = dir->filePath(u"plain/Config.ini"_qs);
        } else {
            QVERIFY(QDir(dir->path()).mkdir(u"Config.ini"_qs));
        }
        QCOMPARE(writeMessage(target), u"Unable to write to %1"_qs.arg(target));
        QCOMPARE(IniFile(target).ReadBool(u"Convention"_qs, u"Speak"_qs, true), true);
    }

    void readOnlyPlacesRefuseTheWrite_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QFileDevice::Permissions>("filePermissions");
        QTest::addColumn<QFileDevice::Permissions>("directoryPermissions");
        const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOwner | QFileDevice::ExeOther;
        const QFileDevice::Permissions open = everyone | QFileDevice::WriteOwner | QFileDevice::WriteOther;
        QTest::newRow("read-only directory") << false << QFileDevice::Permissions() << everyone;
        QTest::newRow("read-only file") << true << (QFileDevice::ReadOwner | QFileDevice::ReadOther) << open;
    }
    void readOnlyPlacesRefuseTheWrite()
    {
        QFETCH(bool, fileExists);
        QFETCH(QFileDevice::Permissions, filePermissions);
        QFETCH(QFileDevice::Permissions, directoryPermissions);
        const QByteArray before = "[Convention]\nSpeak=0\n";
        if (fileExists) {
            QVERIFY(writeFile(path(), before));
            QVERIFY(QFile::setPermissions(path(), filePermissions));
        }
        QVERIFY(QFile::setPermissions(dir->path(), directoryPermissions));
        const QString message = runAsNobody([this] { return writeMessage(path()); });
        QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        QCOMPARE(message, u"Unable to write to %1"_qs.arg(path()));
        QCOMPARE(readFile(path()).value_or(QByteArray()), fileExists ? before : QByteArray());
    }

private:
    QString path() const { return dir->filePath(u"Config.ini"_qs); }
    static QString writeMessage(const QString& file)
    {
        try {
            IniFile(file).WriteString(u"Convention"_qs, u"Speak"_qs, u"1"_qs);
            return {};
        } catch (const Failure& failure) {
            return failure.message();
        }
    }

    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_GUILESS_MAIN(IniFileTest)
#include "tst_inifile.moc"
