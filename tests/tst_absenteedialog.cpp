#include "app/AbsenteeDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using IndexSet = QSet<int>;

namespace {

enum class Touch { Name, Box, Space };
enum class Finish { OkButton, CancelButton, Escape, EnterInTheList };

// The dialog opened as the window opens it, through open(), which returns at once.
class Opened {
public:
    explicit Opened(const QStringList& entries, const IndexSet& absent = {})
        : dialog(entries, absent, nullptr), accepted(&dialog, &QDialog::accepted)
    {
        dialog.open();
    }

    bool active() { return QTest::qWaitForWindowActive(&dialog); }

    QLineEdit* filter() const { return dialog.findChild<QLineEdit*>(u"AbsenteeFilter"_s); }
    QListView* list() const { return dialog.findChild<QListView*>(u"AbsenteeList"_s); }
    QString count() const { return dialog.findChild<QLabel*>(u"AbsenteeCount"_s)->text(); }
    QPushButton* button(const QString& text) const
    {
        for (QAbstractButton* button : dialog.findChild<QDialogButtonBox*>(u"AbsenteeButtons"_s)->buttons()) {
            if (button->text() == text)
                return qobject_cast<QPushButton*>(button);
        }
        return nullptr;
    }

    // The labels of the rows the list shows now, in order.
    QStringList rows() const { return rowsWhere([](const QModelIndex&) { return true; }); }
    QStringList tickedRows() const
    {
        return rowsWhere([](const QModelIndex& row) { return row.data(Qt::CheckStateRole).toInt() == Qt::Checked; });
    }
    QModelIndex row(const QString& label) const
    {
        const QAbstractItemModel* shown = list()->model();
        const QModelIndexList found = shown->match(shown->index(0, 0), Qt::DisplayRole, label, 1, Qt::MatchExactly);
        return found.value(0);
    }

    void touch(const QString& label, Touch how) const
    {
        const QModelIndex index = row(label);
        QVERIFY2(index.isValid(), qPrintable(label));
        const QRect rect = list()->visualRect(index);
        switch (how) {
        case Touch::Name:
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
            break;
        case Touch::Box: // drawn at the row's left end
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, {rect.left() + rect.height() / 2, rect.center().y()});
            break;
        case Touch::Space:
            list()->setCurrentIndex(index);
            list()->setFocus();
            QTest::keyClick(list(), Qt::Key_Space);
            break;
        }
    }

    // As a teacher types: Latin letters on the keyboard, Chinese through the input method.
    void type(const QString& text) const
    {
        for (const QChar character : text) {
            if (character.unicode() < 0x80) {
                QTest::keyClick(filter(), character.toLatin1());
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(character);
                QApplication::sendEvent(filter(), &commit);
            }
        }
    }
    void clearFilter() const
    {
        QTest::keyClick(filter(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(filter(), Qt::Key_Backspace);
    }

    AbsenteeDialog dialog;
    QSignalSpy accepted;

private:
    template <typename Predicate>
    QStringList rowsWhere(Predicate wanted) const
    {
        const QAbstractItemModel* shown = list()->model();
        QStringList labels;
        for (int row = 0; row < shown->rowCount(); ++row) {
            const QModelIndex index = shown->index(row, 0);
            if (wanted(index))
                labels << index.data().toString();
        }
        return labels;
    }
};

} // namespace

class AbsenteeDialogTest : public QObject {
    Q_OBJECT
private slots:
    void opensReadyToFilterWithTheGivenTicks()
    {
        // Indexes that name no line (a list that shrank since) are left out.
        Opened opened({u"A"_s, u"B"_s, u"C"_s}, {1, 3, 1000, -1});
        QVERIFY(opened.active());
        QCOMPARE(opened.dialog.windowTitle(), u"今天缺席"_s);
        QCOMPARE(QApplication::focusWidget(), opened.filter());
        QCOMPARE(opened.rows(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
        QCOMPARE(opened.tickedRows(), QStringList{u"B"_s});
        QCOMPARE(opened.count(), u"缺席 1 人"_s);
        QVERIFY(opened.button(u"确定"_s));
        QVERIFY(opened.button(u"取消"_s));
        QVERIFY(!opened.filter()->accessibleName().isEmpty());
        QVERIFY(!opened.list()->accessibleName().isEmpty());

        QTest::mouseClick(opened.button(u"确定"_s), Qt::LeftButton);
        QCOMPARE(opened.dialog.absent(), IndexSet{1});
    }

    void everyLineIsARowOfItsOwn_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("tick");
        QTest::addColumn<int>("index");
        QTest::newRow("equal names") << QStringList{u"张三"_s, u"李四"_s, u"张三"_s}
                                     << QStringList{u"张三"_s, u"李四"_s, u"张三 (2)"_s} << u"张三 (2)"_s << 2;
        QTest::newRow("three equal names") << QStringList{u"A"_s, u"A"_s, u"A"_s}
                                           << QStringList{u"A"_s, u"A (2)"_s, u"A (3)"_s} << u"A (2)"_s << 1;
        QTest::newRow("empty and blank lines")
            << QStringList{QString(), u"李四"_s, u"  "_s, QString()}
            << QStringList{u"（空行）"_s, u"李四"_s, u"（空行） (2)"_s, u"（空行） (3)"_s} << u"（空行） (2)"_s << 2;
    }
    void everyLineIsARowOfItsOwn()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, labels);
        QFETCH(QString, tick);
        QFETCH(int, index);
        Opened opened(entries);
        QVERIFY(opened.active());
        QCOMPARE(opened.rows(), labels);
        opened.touch(tick, Touch::Name);
        QCOMPARE(opened.tickedRows(), QStringList{tick});
        QTest::keyClick(opened.list(), Qt::Key_Return);
        QCOMPARE(opened.accepted.size(), 1);
        QCOMPARE(opened.dialog.absent(), IndexSet{index});
    }

    void typingFiltersTheRows_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("a character of two equal names") << u"张"_s << QStringList{u"张三"_s, u"张三 (2)"_s};
        QTest::newRow("lower case finds capitals") << u"zhang"_s << QStringList{u"Zhang Wei"_s};
        QTest::newRow("capitals find lower case") << u"WEI"_s << QStringList{u"Zhang Wei"_s};
        QTest::newRow("inside a name") << u"ng W"_s << QStringList{u"Zhang Wei"_s};
        QTest::newRow("the empty lines by their label") << u"空行"_s << QStringList{u"（空行）"_s};
        QTest::newRow("nobody") << u"赵"_s << QStringList();
    }
    void typingFiltersTheRows()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        const QStringList all{u"张三"_s, u"李四"_s, u"Zhang Wei"_s, u"张三 (2)"_s, u"（空行）"_s, u"王五"_s};
        Opened opened({u"张三"_s, u"李四"_s, u"Zhang Wei"_s, u"张三"_s, QString(), u"王五"_s});
        QVERIFY(opened.active());
        opened.type(typed);
        QCOMPARE(opened.filter()->text(), typed);
        QCOMPARE(opened.rows(), rows);
        opened.clearFilter();
        QCOMPARE(opened.rows(), all);
    }

    // A text that grows looks only at the rows it kept; any other text looks at
    // every line again.
    void aFilterEditedEitherWay()
    {
        Opened opened({u"张三"_s, u"李四"_s, u"Zhang Wei"_s, u"张三"_s, QString(), u"王五"_s});
        QVERIFY(opened.active());
        const QList<std::pair<QString, QStringList>> steps{
            {u"z"_s, {u"Zhang Wei"_s}},
            {u"zH"_s, {u"Zhang Wei"_s}},
            {u"张"_s, {u"张三"_s, u"张三 (2)"_s}},
            {u"张三 ("_s, {u"张三 (2)"_s}},
            {u"张"_s, {u"张三"_s, u"张三 (2)"_s}},
            {u"三"_s, {u"张三"_s, u"张三 (2)"_s}},
            {u"四"_s, {u"李四"_s}},
            {QString(), {u"张三"_s, u"李四"_s, u"Zhang Wei"_s, u"张三 (2)"_s, u"（空行）"_s, u"王五"_s}},
        };
        for (const auto& [text, rows] : steps) {
            opened.filter()->setText(text);
            QCOMPARE(opened.rows(), rows);
        }
    }

    void aTouchTicksARowAndASecondUnticksIt_data()
    {
        QTest::addColumn<Touch>("how");
        QTest::newRow("click on the name") << Touch::Name;
        QTest::newRow("click on the box") << Touch::Box;
        QTest::newRow("Space on the current row") << Touch::Space;
    }
    void aTouchTicksARowAndASecondUnticksIt()
    {
        QFETCH(Touch, how);
        Opened opened({u"A"_s, u"B"_s, u"C"_s}, {0});
        QVERIFY(opened.active());
        opened.touch(u"B"_s, how);
        QCOMPARE(opened.tickedRows(), (QStringList{u"A"_s, u"B"_s}));
        QCOMPARE(opened.count(), u"缺席 2 人"_s);
        opened.touch(u"B"_s, how);
        QCOMPARE(opened.tickedRows(), QStringList{u"A"_s});
        QCOMPARE(opened.count(), u"缺席 1 人"_s);
        QVERIFY(opened.dialog.isVisible());
    }

    void ticksOfHiddenRowsAreKept()
    {
        Opened opened({u"张三"_s, u"李四"_s, u"张伟"_s, u"王五"_s});
        QVERIFY(opened.active());
        opened.touch(u"李四"_s, Touch::Name);
        opened.type(u"张"_s);
        QCOMPARE(opened.rows(), (QStringList{u"张三"_s, u"张伟"_s}));
        opened.touch(u"张伟"_s, Touch::Name);
        QCOMPARE(opened.count(), u"缺席 2 人"_s);

        opened.clearFilter();
        opened.type(u"王"_s);
        QCOMPARE(opened.tickedRows(), QStringList());
        opened.clearFilter();
        QCOMPARE(opened.tickedRows(), (QStringList{u"李四"_s, u"张伟"_s}));
        QTest::mouseClick(opened.button(u"确定"_s), Qt::LeftButton);
        QCOMPARE(opened.dialog.absent(), (IndexSet{1, 2}));
    }

    void allPresentUnticksHiddenRowsToo()
    {
        Opened opened({u"张三"_s, u"李四"_s, u"张伟"_s}, {0, 2});
        QVERIFY(opened.active());
        QPushButton* allPresent = opened.button(u"全部出席"_s);
        QVERIFY(allPresent);
        QVERIFY(allPresent->isEnabled());
        opened.type(u"李"_s);
        QTest::mouseClick(allPresent, Qt::LeftButton);
        QCOMPARE(opened.count(), u"缺席 0 人"_s);
        QVERIFY(!allPresent->isEnabled());
        QVERIFY(opened.dialog.isVisible());

        opened.clearFilter();
        QCOMPARE(opened.tickedRows(), QStringList());
        QTest::mouseClick(opened.button(u"确定"_s), Qt::LeftButton);
        QCOMPARE(opened.dialog.absent(), IndexSet());
    }

    // After typing a name, Enter goes on to the first row found, where Space ticks,
    // wherever the list's current row was; it never closes the dialog from the filter field.
    void enterInTheFilterGoesToTheRowsFound_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("current"); // empty: the focus stays in the filter field
        QTest::newRow("Return") << Qt::Key_Return << u"张"_s << u"张三"_s;
        QTest::newRow("keypad Enter") << Qt::Key_Enter << u"伟"_s << u"张伟"_s;
        QTest::newRow("down arrow") << Qt::Key_Down << QString() << u"张三"_s;
        QTest::newRow("Return with nobody found") << Qt::Key_Return << u"赵"_s << QString();
    }
    void enterInTheFilterGoesToTheRowsFound()
    {
        QFETCH(Qt::Key, key);
        QFETCH(QString, typed);
        QFETCH(QString, current);
        Opened opened({u"张三"_s, u"李四"_s, u"张伟"_s});
        QVERIFY(opened.active());
        opened.list()->setCurrentIndex(opened.row(u"张伟"_s));
        opened.type(typed);
        QTest::keyClick(QApplication::focusWidget(), key);
        QVERIFY(opened.dialog.isVisible());
        QCOMPARE(opened.accepted.size(), 0);
        if (current.isEmpty()) {
            QCOMPARE(QApplication::focusWidget(), opened.filter());
            return;
        }
        QCOMPARE(QApplication::focusWidget(), opened.list());
        QCOMPARE(opened.list()->currentIndex().data().toString(), current);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(opened.tickedRows(), QStringList{current});
    }

    void escapeEmptiesTheFilterBeforeItCancels()
    {
        Opened opened({u"张三"_s, u"李四"_s});
        QVERIFY(opened.active());
        opened.touch(u"李四"_s, Touch::Name);
        opened.filter()->setFocus();
        opened.type(u"张"_s);
        QTest::keyClick(opened.filter(), Qt::Key_Escape);
        QVERIFY(opened.dialog.isVisible());
        QCOMPARE(opened.filter()->text(), QString());
        QCOMPARE(opened.rows(), (QStringList{u"张三"_s, u"李四"_s}));
        QCOMPARE(opened.tickedRows(), QStringList{u"李四"_s});

        QTest::keyClick(opened.filter(), Qt::Key_Escape);
        QVERIFY(!opened.dialog.isVisible());
        QCOMPARE(opened.accepted.size(), 0);
        QCOMPARE(opened.dialog.absent(), IndexSet());
    }

    // Only OK answers; any other way out leaves the set the dialog was given.
    void onlyOkAnswers_data()
    {
        QTest::addColumn<Finish>("finish");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("确定") << Finish::OkButton << true;
        QTest::newRow("Enter in the list") << Finish::EnterInTheList << true;
        QTest::newRow("取消") << Finish::CancelButton << false;
        QTest::newRow("Escape") << Finish::Escape << false;
    }
    void onlyOkAnswers()
    {
        QFETCH(Finish, finish);
        QFETCH(bool, accepted);
        Opened opened({u"A"_s, u"B"_s, u"C"_s}, {0});
        QVERIFY(opened.active());
        opened.touch(u"A"_s, Touch::Name);
        opened.touch(u"C"_s, Touch::Name);
        QCOMPARE(opened.tickedRows(), QStringList{u"C"_s});

        switch (finish) {
        case Finish::OkButton:
            QTest::mouseClick(opened.button(u"确定"_s), Qt::LeftButton);
            break;
        case Finish::CancelButton:
            QTest::mouseClick(opened.button(u"取消"_s), Qt::LeftButton);
            break;
        case Finish::Escape:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        case Finish::EnterInTheList:
            QCOMPARE(QApplication::focusWidget(), opened.list());
            QTest::keyClick(opened.list(), Qt::Key_Return);
            break;
        }
        QVERIFY(!opened.dialog.isVisible());
        QCOMPARE(opened.accepted.size(), accepted ? 1 : 0);
        QCOMPARE(opened.dialog.absent(), accepted ? IndexSet{2} : IndexSet{0});
    }
};

QTEST_MAIN(AbsenteeDialogTest)
#include "tst_absenteedialog.moc"
