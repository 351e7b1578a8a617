#include "roll/CallRecord.h"
#include "roll/RollSession.h"
#include "tests/support/BlankNames.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

NameList namesOf(const QString& lines)
{
    return NameList(lines.isEmpty() ? QString() : QString(lines).replace(u'|', u'\n') + u'\n');
}

// A teacher's session, as the window runs it, in a folder of its own.
struct Session {
    explicit Session(const QString& list)
    {
        session.useClass(path(u"名单.txt"_s), u"名单"_s);
        session.listRead(namesOf(list));
    }

    NameListPath path(const QString& fileName) const
    {
        return NameListPath::inDirectory(QFile::encodeName(dir.path() + u'/')).withFileName(fileName.toUtf8());
    }

    // Runs the steps, each written as the teacher's action, and tells what each
    // showed: "start", "tick", "stop", "read:A|B" (the list saved again), "switch:A|B"
    // (another class), "absent:0|1" (indexes), "eachOnce", "newRound".
    QStringList run(const QStringList& steps)
    {
        QStringList seen;
        for (const QString& step : steps) {
            const QString argument = step.section(u':', 1);
            if (step == u"start") {
                const RollSession::Started started = session.start();
                QString said = started.rolling ? u"rolling"_s : u"idle"_s;
                if (started.newRound)
                    said += u" new round"_s;
                if (started.allAbsent)
                    said += u" all absent"_s;
                if (started.shown)
                    said += u' ' + *started.shown;
                seen << said;
            } else if (step == u"tick") {
                seen << session.tick().value_or(u"<none>"_s);
            } else if (step == u"stop") {
                const RollSession::Pick pick = session.stop();
                session.record(pick, QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
                seen << (pick.index < 0 ? u"picked nobody"_s : u"picked "_s + pick.name);
                if (session.takeWaitingClass())
                    seen << u"class taken: "_s + session.className();
            } else if (step.startsWith(u"read:")) {
                session.listRead(namesOf(argument));
            } else if (step.startsWith(u"switch:")) {
                const bool switched = session.switchClass(path(u"名单-二班.txt"_s), u"二班"_s, namesOf(argument));
                seen << (switched ? u"switched"_s : u"stays"_s);
            } else if (step.startsWith(u"absent:")) {
                QSet<int> absent;
                for (const QString& index : argument.split(u'|'))
                    absent << index.toInt();
                session.setAbsent(absent, session.names());
            } else if (step == u"eachOnce") {
                session.setEachOnce(true);
            } else if (step == u"newRound") {
                session.newRound();
            } else {
                qFatal("unknown step");
            }
        }
        return seen;
    }

    QTemporaryDir dir;
    RollSession session{dir.path() + u'/'};
};

} // namespace

// The roll as the teacher runs it, without a window.
class RollSessionTest : public QObject {
    Q_OBJECT
private slots:
    void whatTheTeacherSees_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("seen");

        QTest::newRow("a new roll goes on after the last pick")
            << u"A|B|C"_s << QStringList{u"start"_s, u"tick"_s, u"tick"_s, u"stop"_s, u"start"_s, u"tick"_s}
            << QStringList{u"rolling"_s, u"A"_s, u"B"_s, u"picked B"_s, u"rolling"_s, u"C"_s};
        QTest::newRow("a stop before the first tick picks nobody")
            << u"A|B"_s << QStringList{u"start"_s, u"stop"_s} << QStringList{u"rolling"_s, u"picked nobody"_s};
        QTest::newRow("an empty list rolls an empty display and picks nobody")
            << u""_s << QStringList{u"start"_s, u"tick"_s, u"tick"_s, u"stop"_s}
            << QStringList{u"rolling"_s, u""_s, u""_s, u"picked nobody"_s};
        QTest::newRow("a list saved during a roll is taken at the stop")
            << u"A|B"_s << QStringList{u"start"_s, u"tick"_s, u"read:X|Y|Z"_s, u"tick"_s, u"stop"_s, u"start"_s, u"tick"_s}
            << QStringList{u"rolling"_s, u"A"_s, u"B"_s, u"picked B"_s, u"rolling"_s, u"X"_s};
        QTest::newRow("an empty list saved keeps the names in use")
            << u"A|B"_s << QStringList{u"read:"_s, u"start"_s, u"tick"_s} << QStringList{u"rolling"_s, u"A"_s};
        QTest::newRow("a class read during a roll waits for its stop")
            << u"A|B"_s
            << QStringList{u"start"_s, u"tick"_s, u"switch:X|Y"_s, u"tick"_s, u"stop"_s, u"start"_s, u"tick"_s}
            << QStringList{u"rolling"_s, u"A"_s, u"stays"_s, u"B"_s, u"picked B"_s, u"class taken: 二班"_s,
                           u"rolling"_s, u"X"_s};
        QTest::newRow("the later of two classes read during a roll is the one taken")
            << u"A|B"_s
            << QStringList{u"start"_s, u"tick"_s, u"switch:X|Y"_s, u"switch:P|Q"_s, u"stop"_s, u"start"_s, u"tick"_s}
            << QStringList{u"rolling"_s, u"A"_s, u"stays"_s, u"stays"_s, u"picked A"_s, u"class taken: 二班"_s,
                           u"rolling"_s, u"P"_s};
        QTest::newRow("a class switch between rolls starts at its top")
            << u"A|B|C"_s << QStringList{u"start"_s, u"tick"_s, u"stop"_s, u"switch:X|Y"_s, u"start"_s, u"tick"_s}
            << QStringList{u"rolling"_s, u"A"_s, u"picked A"_s, u"switched"_s, u"rolling"_s, u"X"_s};
        QTest::newRow("each once: nobody twice, then a new round")
            << u"A|B"_s
            << QStringList{u"eachOnce"_s, u"start"_s, u"stop"_s, u"start"_s, u"tick"_s, u"stop"_s, u"start"_s}
            << QStringList{u"rolling A"_s, u"picked A"_s, u"rolling B"_s, u"B"_s, u"picked B"_s,
                           u"rolling new round A"_s};
        QTest::newRow("each once: a new round chosen by hand")
            << u"A|B"_s << QStringList{u"eachOnce"_s, u"start"_s, u"stop"_s, u"newRound"_s, u"start"_s}
            << QStringList{u"rolling A"_s, u"picked A"_s, u"rolling B"_s};
        QTest::newRow("the absent are passed by")
            << u"A|B|C"_s << QStringList{u"absent:0|2"_s, u"start"_s, u"tick"_s, u"stop"_s}
            << QStringList{u"rolling B"_s, u"B"_s, u"picked B"_s};
        QTest::newRow("everyone absent: no roll")
            << u"A|B"_s << QStringList{u"absent:0|1"_s, u"start"_s, u"stop"_s}
            << QStringList{u"idle all absent"_s, u"picked nobody"_s};
        QTest::newRow("a switched class forgets who was absent")
            << u"A|B"_s << QStringList{u"absent:0|1"_s, u"switch:X|Y"_s, u"start"_s, u"tick"_s}
            << QStringList{u"switched"_s, u"rolling"_s, u"X"_s};
    }
    void whatTheTeacherSees()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, seen);
        Session session(list);
        QCOMPARE(session.run(steps), seen);
    }

    // The record holds the names of the list that were picked, and never an empty one:
    // not a stop before the first tick, not an empty list, not an empty line.
    void onlyNamesAreRecorded()
    {
        Session session(u"A||B"_s);
        session.session.setRecording(true);
        QCOMPARE(session.run({u"start"_s, u"stop"_s, u"start"_s, u"tick"_s, u"stop"_s, u"start"_s, u"tick"_s,
                              u"stop"_s, u"switch:"_s, u"start"_s, u"tick"_s, u"stop"_s}),
                 (QStringList{u"rolling"_s, u"picked nobody"_s, u"rolling"_s, u"A"_s, u"picked A"_s, u"rolling"_s,
                              u""_s, u"picked "_s, u"switched"_s, u"rolling"_s, u""_s, u"picked nobody"_s}));
        const auto record = readFile(session.dir.filePath(CallRecord::FileName));
        QVERIFY(record && record->startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QString::fromUtf8(*record), u"时间,班级,姓名\r\n2026-12-16 09:00:00,名单,A\r\n"_s);
    }

    // A line that shows nobody rolls as any line does, but is nobody: a stop on it is
    // not recorded, does not count as called, and leaves nothing in the kept round.
    void blankLinesAreNobody_data()
    {
        QTest::addColumn<QString>("blank");
        addBlankNameRows();
    }
    void blankLinesAreNobody()
    {
        QFETCH(QString, blank);
        Session session(u"A|"_s + blank);
        session.session.setRecording(true);
        session.session.setEachOnce(true);
        session.session.loadRound();
        const QStringList seen = session.run({u"start"_s, u"stop"_s, u"start"_s, u"stop"_s});
        session.session.keepRound();

        const auto record = readFile(session.dir.filePath(CallRecord::FileName));
        QCOMPARE(QString::fromUtf8(record.value_or(QByteArray())),
                 u"时间,班级,姓名\r\n2026-12-16 09:00:00,名单,A\r\n"_s);
        // Everyone was called once A was: the blank line does not hold up the round.
        QCOMPARE(seen,
                 (QStringList{u"rolling A"_s, u"picked A"_s, u"rolling new round "_s + blank, u"picked "_s + blank}));
        QCOMPARE(RoundFile(session.dir.path() + u'/', session.path(u"名单.txt"_s)).load(), std::vector<EntryKey>{});
    }

    // A round outlasts the window: calls made in one session hold in the next.
    void theRoundIsKept()
    {
        Session first(u"A|B|C"_s);
        first.run({u"eachOnce"_s});
        first.session.loadRound();
        QCOMPARE(first.run({u"start"_s, u"stop"_s}), (QStringList{u"rolling A"_s, u"picked A"_s}));
        first.session.keepRound();

        RollSession next(first.dir.path() + u'/');
        next.useClass(first.path(u"名单.txt"_s), u"名单"_s);
        next.listRead(namesOf(u"A|B|C"_s));
        next.setEachOnce(true);
        next.loadRound();
        QCOMPARE(next.start().shown, std::optional<QString>(u"B"_s));
    }
};

QTEST_GUILESS_MAIN(RollSessionTest)
#include "tst_rollsession.moc"
