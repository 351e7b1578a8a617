/*
 * Keeps one label and one tick for each line of the list, and a separate vector, shown, that says
 * which line stands in which row. Views talk in rows, which data() and setData() turn into lines
 * through shown; the constructor's set and ticked() talk in lines. Filtering rewrites shown alone,
 * inside a model reset, so ticks outlive it.
 */
#include "app/AbsenteeModel.h"

#include <QHash>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// "张三", "张三 (2)", "张三 (3)" for three equal lines. A line of nothing but
// blanks would be an invisible row, so it is shown as one.
QStringList labelsOf(const QStringList& entries)
{
    QStringList labels;
    labels.reserve(entries.size());
    QHash<QString, int> seen;
    for (const QString& entry : entries) {
        const QString shown = entry.trimmed().isEmpty() ? u"（空行）"_s : entry;
        // The count goes by the text shown, so blank lines of different widths share it: the
        // second reads "（空行） (2)".
        const int occurrence = ++seen[shown];
        labels << (occurrence == 1 ? shown : u"%1 (%2)"_s.arg(shown).arg(occurrence));
    }
    return labels;
}

} // namespace

AbsenteeModel::AbsenteeModel(const QStringList& entries, const QSet<int>& absent, QObject* parent)
    : QAbstractListModel(parent), labels(labelsOf(entries)), ticks(entries.size(), false), shown(entries.size())
{
    for (const int index : absent) {
        if (index >= 0 && index < entries.size())
            ticks[index] = true;
    }
    std::iota(shown.begin(), shown.end(), 0);
}

void AbsenteeModel::setFilter(const QString& text)
{
    if (text == filter)
        return;
    beginResetModel();
    // What the new text matches, the old one matched too: only its rows are looked at.
    if (filter.isEmpty() || !text.contains(filter, Qt::CaseInsensitive)) {
        // From "张" to "张三" the rows kept are enough; from "张三" back to "张", or on to "李", all
        // lines must be put back before the search.
        shown.resize(labels.size());
        std::iota(shown.begin(), shown.end(), 0);
    }
    if (!text.isEmpty()) {
        std::erase_if(shown, [&](int line) { return !labels[line].contains(text, Qt::CaseInsensitive); });
    }
    filter = text;
    endResetModel();
}

int AbsenteeModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shown.size());
}

QVariant AbsenteeModel::data(const QModelIndex& index, int role) const
{
    // Checked first, since shown[] takes a row without checking it.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int line = shown[index.row()];
    if (role == Qt::DisplayRole)
        return labels[line];
    if (role == Qt::CheckStateRole)
        return ticks[line] ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool AbsenteeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    ticks[shown[index.row()]] = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags AbsenteeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

QSet<int> AbsenteeModel::ticked() const
{
    QSet<int> indexes;
    // Here row counts lines, not rows of the view, so ticks hidden by the filter are in the
    // answer.
    for (int row = 0; row < int(ticks.size()); ++row) {
        if (ticks[row])
            indexes.insert(row);
    }
    return indexes;
}

int AbsenteeModel::tickedCount() const
{
    return int(std::count(ticks.begin(), ticks.end(), true));
}

void AbsenteeModel::untickAll()
{
    std::fill(ticks.begin(), ticks.end(), false);
    if (!shown.empty())
        emit dataChanged(index(0), index(int(shown.size()) - 1), {Qt::CheckStateRole});
}
