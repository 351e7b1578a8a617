#include "roll/RecordText.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The call record's text as a spreadsheet reads it, and what a new row needs before
// it to stand on its own after whatever the record holds.
class RecordTextTest : public QObject {
    Q_OBJECT
private slots:
    void rowsAsASpreadsheetReadsThem_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("row");
        QTest::newRow("plain") << QStringList{u"2024-05-01 08:05:09"_s, u"三年二班"_s, u"张三"_s}
                               << QByteArray("2024-05-01 08:05:09,三年二班,张三\r\n");
        QTest::newRow("a comma") << QStringList{u"a,b"_s} << QByteArray("\"a,b\"\r\n");
        QTest::newRow("quotes doubled") << QStringList{u"say \"hi\""_s} << QByteArray("\"say \"\"hi\"\"\"\r\n");
        QTest::newRow("a line break") << QStringList{u"a\nb"_s, u"c\rd"_s} << QByteArray("\"a\nb\",\"c\rd\"\r\n");
        QTest::newRow("spaces stay") << QStringList{u" 李四 "_s} << QByteArray(" 李四 \r\n");
        QTest::newRow("an empty field") << QStringList{u""_s, u"x"_s} << QByteArray(",x\r\n");
    }
    void rowsAsASpreadsheetReadsThem()
    {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, row);
        QCOMPARE(RecordText::row(fields), row);
    }

    void whatGoesBeforeANewRow_data()
    {
        QTest::addColumn<QByteArray>("record"); // the record as it is now
        QTest::addColumn<QByteArray>("lead");   // "<foreign>": moved aside
        const QByteArray start = RecordText::start();
        QTest::newRow("empty") << QByteArray() << start;
        QTest::newRow("cut within the mark") << QByteArray("\xEF\xBB") << start.sliced(2);
        QTest::newRow("only the mark") << QByteArray("\xEF\xBB\xBF") << start.sliced(3);
        QTest::newRow("whole rows") << start + "a,b,c\r\n" << QByteArray();
        QTest::newRow("a row cut off") << start + "a,b" << QByteArray("\r\n");
        QTest::newRow("cut between CR and LF") << start + "a,b,c\r" << QByteArray("\n");
        QTest::newRow("cut inside quotes") << start + "a,\"b,c" << QByteArray("\"\r\n");
        QTest::newRow("doubled quotes inside quotes") << start + "a,\"b\"\"c" << QByteArray("\"\r\n");
        QTest::newRow("a closed quote") << start + "a,\"b\"" << QByteArray("\r\n");
        QTest::newRow("saved again without the mark") << QByteArray("时间,班级,姓名\r\n") << QByteArray("<foreign>");
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFEx\0", 4) << QByteArray("<foreign>");
        QTest::newRow("one byte, not the mark's") << QByteArray("x") << QByteArray("<foreign>");
    }
    void whatGoesBeforeANewRow()
    {
        QFETCH(QByteArray, record);
        QFETCH(QByteArray, lead);
        std::optional<QByteArray> before = RecordText::leadFor(record.first(std::min<qsizetype>(record.size(), 3)),
                                                               record.size());
        if (before && before->isEmpty() && record.size() > 3)
            before = RecordText::endOfRow(record.back(), RecordText::insideQuotesAfter(record, false));
        QCOMPARE(before.value_or("<foreign>"), lead);
    }

    // Counted a chunk at a time, as the record is read.
    void quotesCountedAcrossChunks()
    {
        const QByteArray text = "a,\"b\"\"c,\r\nd\",e,\"f";
        bool inside = false;
        for (qsizetype at = 0; at < text.size(); at += 3)
            inside = RecordText::insideQuotesAfter(QByteArrayView(text).sliced(at, std::min<qsizetype>(3, text.size() - at)),
                                                   inside);
        QVERIFY(inside);
        QCOMPARE(RecordText::insideQuotesAfter(text, false), inside);
    }
};

QTEST_GUILESS_MAIN(RecordTextTest)
#include "tst_recordtext.moc"
