#include "app/AbsenteeDialog.h"

#include "app/AbsenteeModel.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A click anywhere on a row ticks it, not only on its small box: the name is what
// the teacher aims at, on a touch screen too.
class WholeRowTicks final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool editorEvent(QEvent* event, QAbstractItemModel* rows, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* release = static_cast<const QMouseEvent*>(event);
            if (release->button() != Qt::LeftButton || !option.rect.contains(release->position().toPoint()))
                return false;
            const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            return rows->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        return QStyledItemDelegate::editorEvent(event, rows, option, index);
    }
};

} // namespace

AbsenteeDialog::AbsenteeDialog(const QStringList& entries, const QSet<int>& absent, QWidget* parent)
    : AbsenteeDialog(NameList(entries.isEmpty() ? QString() : entries.join(u'\n') + u'\n'), absent, parent)
{
}

AbsenteeDialog::AbsenteeDialog(const NameList& names, const QSet<int>& absent, QWidget* parent)
    : QDialog(parent), model(new AbsenteeModel(names, absent, this)), filter(new QLineEdit(this)),
      list(new QListView(this)), count(new QLabel(this)), answer(absent)
{
    setWindowTitle(u"今天缺席"_s);

    filter->setObjectName(u"AbsenteeFilter"_s);
    filter->setAccessibleName(u"筛选姓名"_s);
    filter->setPlaceholderText(u"输入姓名筛选"_s);
    filter->setClearButtonEnabled(true);
    filter->installEventFilter(this);

    connect(filter, &QLineEdit::textChanged, model, &AbsenteeModel::setFilter);

    list->setObjectName(u"AbsenteeList"_s);
    list->setAccessibleName(u"名单"_s);
    // Every row is one line of text: the view need not measure 100,000 of them.
    list->setUniformItemSizes(true);
    // It still looks at every row once to place it; a large list is placed a batch at
    // a time from the event loop, so that the window never waits for a million.
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(10'000);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setItemDelegate(new WholeRowTicks(list));
    list->setModel(model);

    count->setObjectName(u"AbsenteeCount"_s);
    connect(model, &AbsenteeModel::dataChanged, this, &AbsenteeDialog::showCount);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(u"AbsenteeButtons"_s);
    buttons->button(QDialogButtonBox::Ok)->setText(u"确定"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"取消"_s);
    allPresent = buttons->addButton(u"全部出席"_s, QDialogButtonBox::ResetRole);
    connect(allPresent, &QPushButton::clicked, model, &AbsenteeModel::untickAll);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* foot = new QHBoxLayout;
    foot->addWidget(count);
    foot->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filter);
    layout->addWidget(list);
    layout->addLayout(foot);

    showCount();
    resize(360, 480);
    filter->setFocus();
}

void AbsenteeDialog::done(int result)
{
    if (result == Accepted)
        answer = model->ticked();
    QDialog::done(result);
}

// Enter in the filter field goes on to the first row it found, where Space ticks:
// after typing a name, closing the dialog would come too early. Enter in the list
// then presses OK, as in any dialog. The down arrow goes there as well. Escape
// first empties a filled-in field, so that a key meant for the search does not
// cancel the ticks made so far.
bool AbsenteeDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == filter && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
            goToList();
            return true;
        case Qt::Key_Escape:
            if (filter->text().isEmpty())
                break;
            filter->clear();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AbsenteeDialog::goToList()
{
    const QModelIndex firstFound = list->model()->index(0, 0);
    if (!firstFound.isValid())
        return;
    list->setCurrentIndex(firstFound);
    list->setFocus(Qt::TabFocusReason);
}

void AbsenteeDialog::showCount()
{
    const int absentNow = model->tickedCount();
    count->setText(u"缺席 %1 人"_s.arg(absentNow));
    allPresent->setEnabled(absentNow > 0);
}

void AbsenteeDialog::ask(QWidget* parent, const NameList& names, const QSet<int>& absent,
                         const std::function<void(const QSet<int>& absent, const NameList& shown)>& answered)
{
    auto* dialog = new AbsenteeDialog(names, absent, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, dialog, [dialog, names, answered] { answered(dialog->absent(), names); });
    dialog->open();
}
