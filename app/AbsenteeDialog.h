#pragma once

#include "roll/NameList.h"

#include <QDialog>
#include <QSet>
#include <QStringList>

#include <functional>

class AbsenteeModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

// "今天缺席…": the lines of the class list with a tick each; a ticked line is
// absent today. A filter field above the list narrows it as the teacher types,
// keeping the ticks of the rows it hides. The dialog only answers: what is done
// with the answer, and for how long, is up to its caller.
class AbsenteeDialog final : public QDialog {
    Q_OBJECT
public:
    // names: the list; absent: indexes of its lines ticked now
    AbsenteeDialog(const NameList& names, const QSet<int>& absent, QWidget* parent);
    // entries: the list's lines in order, none holding a line break
    AbsenteeDialog(const QStringList& entries, const QSet<int>& absent, QWidget* parent);

    // Opens the dialog on the list's lines, without waiting. OK hands the answer on
    // with the list as it was shown, which may have been read again meanwhile.
    static void ask(QWidget* parent, const NameList& names, const QSet<int>& absent,
                    const std::function<void(const QSet<int>& absent, const NameList& shown)>& answered);

    // The indexes ticked when OK was pressed; until then, and after Cancel, the
    // indexes the dialog was given.
    QSet<int> absent() const { return answer; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void goToList();
    void showCount();

    AbsenteeModel* model;
    QLineEdit* filter;
    QListView* list;
    QLabel* count;
    QPushButton* allPresent;
    QSet<int> answer;
};
