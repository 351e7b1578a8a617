#include "app/AbsenteeModel.h"

#include "roll/BlankName.h"

#include <QHash>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// A line of nothing but blanks would be an invisible row, so it is shown as one.
const QString BlankLabel = u"（空行）"_s;

bool shownAsBlank(QStringView line)
{
    return isBlankName(line) || line == BlankLabel;
}

} // namespace

AbsenteeModel::AbsenteeModel(const NameList& list, const QSet<int>& absent, QObject* parent)
    : QAbstractListModel(parent), names(list), ticks(size_t(list.lineCount()), false),
      shown(size_t(list.lineCount()))
{
    // The list knows where each of its names is: the lines shown as blank are found
    // without a pass over the list.
    for (const QStringView blank : names.blankNames())
        blankLines.push_back(names.linesNamed(blank));
    blankLines.push_back(names.linesNamed(BlankLabel));
    if (names.anyHalfPair()) {
        // A damaged list: equal lines are counted here, by their text as shown.
        QHash<QString, int> seen;
        occurrences.resize(size_t(names.lineCount()));
        for (int line = 0; line < names.lineCount(); ++line) {
            const QStringView text = names.lineView(line);
            occurrences[size_t(line)] = ++seen[shownAsBlank(text) ? BlankLabel : text.toString()];
        }
    }
    for (const int index : absent) {
        if (index >= 0 && index < names.lineCount() && !ticks[size_t(index)]) {
            ticks[size_t(index)] = true;
            ++tickCount;
        }
    }
    std::iota(shown.begin(), shown.end(), 0);
}

int AbsenteeModel::labelOccurrence(int line, bool blank) const
{
    if (!occurrences.empty())
        return occurrences[size_t(line)];
    if (!blank)
        return names.occurrence(line);
    // The blank lines before it, of every name that is shown as blank.
    int before = 0;
    for (const std::span<const int> lines : blankLines)
        before += int(std::lower_bound(lines.begin(), lines.end(), line) - lines.begin());
    return before + 1;
}

// "张三", "张三 (2)", "张三 (3)" for three equal lines.
QString AbsenteeModel::label(int line) const
{
    const QStringView text = names.lineView(line);
    const bool blank = shownAsBlank(text);
    const QString shownText = blank ? BlankLabel : text.toString();
    const int occurrence = labelOccurrence(line, blank);
    return occurrence == 1 ? shownText : u"%1 (%2)"_s.arg(shownText).arg(occurrence);
}

bool AbsenteeModel::labelHolds(int line, const QString& text) const
{
    // Most labels are the line itself, looked at where it lies.
    const QStringView plain = names.lineView(line);
    if (!shownAsBlank(plain) && labelOccurrence(line, false) == 1)
        return plain.contains(text, Qt::CaseInsensitive);
    return label(line).contains(text, Qt::CaseInsensitive);
}

void AbsenteeModel::setFilter(const QString& text)
{
    if (text == filter)
        return;
    beginResetModel();
    // What the new text matches, the old one matched too: only its rows are looked at.
    if (filter.isEmpty() || !text.contains(filter, Qt::CaseInsensitive)) {
        shown.resize(size_t(names.lineCount()));
        std::iota(shown.begin(), shown.end(), 0);
    }
    if (!text.isEmpty())
        std::erase_if(shown, [&](int line) { return !labelHolds(line, text); });
    filter = text;
    endResetModel();
}

int AbsenteeModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shown.size());
}

QVariant AbsenteeModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int line = shown[size_t(index.row())];
    if (role == Qt::DisplayRole)
        return label(line);
    if (role == Qt::CheckStateRole)
        return ticks[size_t(line)] ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool AbsenteeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const bool tick = value.toInt() == Qt::Checked;
    auto&& ticked = ticks[size_t(shown[size_t(index.row())])];
    tickCount += int(tick) - int(bool(ticked));
    ticked = tick;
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
    for (int line = 0; line < int(ticks.size()); ++line) {
        if (ticks[size_t(line)])
            indexes.insert(line);
    }
    return indexes;
}

int AbsenteeModel::tickedCount() const
{
    return tickCount;
}

void AbsenteeModel::untickAll()
{
    std::fill(ticks.begin(), ticks.end(), false);
    tickCount = 0;
    if (!shown.empty())
        emit dataChanged(index(0), index(int(shown.size()) - 1), {Qt::CheckStateRole});
}
