/*
 * Checks the way from a list file's bytes to its entries, and the rule for which entries count as
 * names. The byte rows run both steps together: decodeText chooses an encoding and gives text,
 * NameList splits that text, and entriesOf reads the lines back for one comparison. Further tests
 * build a NameList straight from text, to compare orders of reading and to read past the end. The
 * last two pairs leave lists aside and hand single strings to isBlankName, one pair for each
 * answer.
 */
#include "roll/BlankName.h"
#include "roll/NameList.h"
#include "tests/support/BlankNames.h"
#include "roll/TextDecoding.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList entriesOf(const NameList& list)
{
    QStringList entries;
    for (int i = 0; i < list.lineCount(); ++i)
        entries << list.line(i);
    return entries;
}

// GB18030 is not among QStringConverter's built-in encodings, so it is asked for by name and needs
// a Qt that has a converter for it.
QByteArray gb18030(const QString& text)
{
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

} // namespace

class NameListTest : public QObject {
    Q_OBJECT
private slots:
    void entriesFromBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries");

        const QStringList ab{u"A"_s, u"B"_s};
        QTest::newRow("empty file") << QByteArray() << QStringList();
        QTest::newRow("only a UTF-8 mark") << QByteArray("\xEF\xBB\xBF") << QStringList();
        QTest::newRow("only a UTF-16 LE mark") << QByteArray("\xFF\xFE") << QStringList();
        QTest::newRow("CR LF, final break adds nothing") << QByteArray("A\r\nB\r\n") << ab;
        QTest::newRow("no final break") << QByteArray("A\r\nB") << ab;
        QTest::newRow("lone LF") << QByteArray("A\nB") << ab;
        QTest::newRow("lone CR") << QByteArray("A\rB") << ab;
        QTest::newRow("LF CR is two breaks") << QByteArray("A\n\rB") << QStringList{u"A"_s, u""_s, u"B"_s};
        QTest::newRow("inner empty line is an entry") << QByteArray("A\r\n\r\nB") << QStringList{u"A"_s, u""_s, u"B"_s};
        QTest::newRow("only one final empty line is dropped")
            << QByteArray("A\r\nB\r\n\r\n") << QStringList{u"A"_s, u"B"_s, u""_s};
        QTest::newRow("a lone break is one empty entry") << QByteArray("\r\n") << QStringList{u""_s};
        QTest::newRow("nothing is trimmed") << QByteArray(" A \t\r\n") << QStringList{u" A \t"_s};
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF张三\n李四") << QStringList{u"张三"_s, u"李四"_s};
        QTest::newRow("UTF-8 without mark") << QByteArray("张三\r\n李四\r\n") << QStringList{u"张三"_s, u"李四"_s};
        // The length is given because the text holds zero bytes, at which a plain C string would
        // end: 2 for the mark, 4 for 张三, 4 for CR LF and 2 for 李 make 12.
        QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE\x20\x5F\x09\x4E\x0D\x00\x0A\x00\x4E\x67", 12)
                                   << QStringList{u"张三"_s, u"李"_s};
        QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF\x5F\x20\x4E\x09\x00\x0A\x67\x4E", 10)
                                   << QStringList{u"张三"_s, u"李"_s};
        QTest::newRow("GB18030 without mark") << gb18030(u"张三\r\n王小明\r\n"_s)
                                              << QStringList{u"张三"_s, u"王小明"_s};
        // The first mark is taken off and the second stays as U+FEFF in the name. The literal is
        // split before A because A is a hex digit and would join the escape.
        QTest::newRow("a mark of another encoding is not text")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "A") << QStringList{u"\uFEFFA"_s};
        QTest::newRow("NUL inside a name is kept") << QByteArray("A\0B\nC", 5)
                                                   << QStringList{QStringView(u"A\0B", 3).toString(), u"C"_s};
        QTest::newRow("a long line is one entry") << QByteArray(3000, 'x') << QStringList{QString(3000, u'x')};
        // The 904 characters past the limit are dropped; they do not become an entry of their own,
        // so z is still the second line.
        QTest::newRow("a read gives at most 4096 characters")
            << QByteArray(5000, 'y') + "\nz" << QStringList{QString(4096, u'y'), u"z"_s};
        // A save cut short leaves part of the last character: the rest is still UTF-8.
        QTest::newRow("UTF-8 cut off after a line break")
            << QByteArray("张三\n张三\n张三\n张三\n张三\n\xE5\xBC") << QStringList(5, u"张三"_s);
        QTest::newRow("UTF-8 cut off inside the last name")
            << QByteArray("张三\n李\xE5") << QStringList{u"张三"_s, u"李"_s};
        QTest::newRow("UTF-8 cut off in a four-byte character")
            << QByteArray("A\r\nB\xF0\x9F\x98") << ab;
        QTest::newRow("marked UTF-8 cut off") << QByteArray("\xEF\xBB\xBF张三\n李\xE5\xBC")
                                              << QStringList{u"张三"_s, u"李"_s};
        // After E0 a UTF-8 character needs a byte from A0 to BF, so 80 proves this is no character
        // cut short, and the two bytes are read as one GB18030 character.
        QTest::newRow("a lead byte that cannot be cut off UTF-8 is GB18030")
            << QByteArray("A\n\xE0\x80") << QStringList{u"A"_s, u"\u911D"_s};
    }
    void entriesFromBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        QCOMPARE(entriesOf(NameList(decodeText(bytes).text)), entries);
    }

    void invalidUtf8FallsBackToGb18030()
    {
        // "\xC4\xE3\xBA\xC3" is 你好 in GBK and not valid UTF-8.
        QCOMPARE(decodeText("\xC4\xE3\xBA\xC3").text, u"你好"_s);
    }

    // Checks just the whole A beside the damage; what the leftover byte 42 or the unpaired D800
    // turns into is left open.
    void oddUtf16AndBrokenBytesNeverFail()
    {
        const QString odd = decodeText(QByteArray("\xFF\xFE\x41\x00\x42", 5)).text;
        QVERIFY(odd.startsWith(u'A'));
        const QString unpaired = decodeText(QByteArray("\xFF\xFE\x00\xD8\x41\x00", 6)).text;
        QVERIFY(unpaired.endsWith(u'A'));
    }

    // Lines are found again from a few remembered starts: reading in the roll's order,
    // backwards, or anywhere at random gives the same lines as splitting the text.
    void everyOrderOfReadingGivesTheSameLines()
    {
        QString text;
        QStringList expected;
        // The order matters: an empty name puts two breaks side by side, and a lone CR followed by
        // a lone LF would merge into one CR LF and lose an entry. Here CR is followed by CR LF,
        // which stays two breaks.
        const char16_t* const breaks[] = {u"\r\n", u"\n", u"\r"};
        for (int i = 0; i < 5000; ++i) {
            const QString name = i == 2500   ? QString(200'000, u'x')
                                 : i % 7 == 0 ? QString()
                                              : u"名字%1"_s.arg(i);
            expected << name.first(std::min(name.size(), NameList::MaxLineRead));
            text += name;
            text += QStringView(breaks[i % 3]);
        }
        // One list serves all the orders, so starts remembered from one are in place when the next
        // begins.
        const NameList list(text);
        QCOMPARE(list.lineCount(), expected.size());
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < list.lineCount(); ++i)
                QCOMPARE(list.line(i), expected[i]);
        }
        for (int i = list.lineCount() - 1; i >= 0; --i)
            QCOMPARE(list.line(i), expected[i]);
        // A fixed seed makes a failing order come back on the next run.
        QRandomGenerator generator(1215);
        for (int n = 0; n < 5000; ++n) {
            const int i = int(generator.bounded(list.lineCount()));
            QCOMPARE(list.line(i), expected[i]);
        }
    }

    void readingBeyondTheEndGivesAnEmptyLine()
    {
        const NameList list(u"A\nB"_s);
        QCOMPARE(list.line(2), QString());
        QCOMPARE(NameList().line(0), QString());
    }

    // A line that shows nothing is nobody's name.
    void blankLinesAreNoName_data()
    {
        QTest::addColumn<QString>("blank");
        addBlankNameRows();
    }
    void blankLinesAreNoName()
    {
        QFETCH(QString, blank);
        QVERIFY(isBlankName(blank));
    }

    // One character that shows makes a name, whatever stands around it.
    void anythingVisibleIsAName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"张三"_s;
        QTest::newRow("in spaces") << u"\u3000张三 \t"_s;
        QTest::newRow("between marks drawn as nothing") << u"\u200B张三\uFEFF"_s;
        QTest::newRow("one Latin letter") << u"a"_s;
        QTest::newRow("a middle dot") << u"\u00B7"_s;
        QTest::newRow("an underscore") << u"_"_s;
        QTest::newRow("the replacement character") << u"\uFFFD"_s;
        QTest::newRow("half a surrogate pair") << u"\u3000\xD800"_s;
        QTest::newRow("beyond the basic plane") << u"\U00020000"_s;
        // U+0600 has the same general category, Cf, as U+200B, so the category alone cannot decide
        // what is blank.
        QTest::newRow("a format character that is drawn") << u"\u0600"_s;
    }
    void anythingVisibleIsAName()
    {
        QFETCH(QString, name);
        QVERIFY(!isBlankName(name));
    }
};

QTEST_GUILESS_MAIN(NameListTest)
#include "tst_namelist.moc"
