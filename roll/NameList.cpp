/*
 * Splits the text into lines once, noting a line start every so often and passing each line on to
 * NameEntries. Reading a line starts at the nearest noted place before it and walks forward. An
 * empty text leaves no entries object at all, so the queries check for it.
 */
#include "roll/NameList.h"

#include "roll/NameEntries.h"
#include "roll/TextLines.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace {

// Handing back the memory of a list of tens of megabytes takes the system tens of
// milliseconds; the thread that drops the list (the window's) does not wait for it.
constexpr qsizetype LargeText = 4 * 1024 * 1024;

void letGo(const NameEntries* entries)
{
    if (entries->text().size() >= LargeText) {
        try {
            // If the thread cannot start, the constructor throws before anything is deleted, so
            // the delete below is still the only one.
            std::thread([entries] { delete entries; }).detach();
            return;
        } catch (const std::system_error&) {
            // No thread to spare: the memory goes back here.
        }
    }
    delete entries;
}

} // namespace

NameList::NameList(QString wholeText)
{
    if (wholeText.isEmpty())
        return;
    std::unique_ptr<NameEntries> lines = std::make_unique<NameEntries>(std::move(wholeText));
    const QStringView text = lines->text();
    for (qsizetype start = 0; start < text.size();) {
        // The first line is always marked, which gives every valid index a mark at or before it.
        if (marks.empty() || count - marks.back().line >= LinesPerMark ||
            start - marks.back().start >= CharactersPerMark)
            marks.push_back({count, start});
        ++count;
        const LineBounds bounds = lineFrom(text, start);
        // Cut at the same length as in lineView(), so that a line's entry matches what a read of
        // it gives.
        lines->add(text.sliced(start, std::min(bounds.end - start, MaxLineRead)));
        start = bounds.next;
    }
    lines->finish();
    entries = std::shared_ptr<const NameEntries>(lines.release(), &letGo);
}

qsizetype NameList::characters() const
{
    return entries ? entries->text().size() : 0;
}

QString NameList::line(int index) const
{
    return lineView(index).toString();
}

QStringView NameList::lineView(int index) const
{
    if (index < 0 || index >= count)
        return {};
    const QStringView text = entries->text();
    // The first mark beyond the index; the one before it is where the walk may start.
    const auto after = std::upper_bound(marks.begin(), marks.end(), index,
                                        [](int line, const LineStart& mark) { return line < mark.line; });
    LineStart at = *std::prev(after);
    if (lastRead.line <= index && lastRead.line > at.line)
        at = lastRead;
    while (at.line < index)
        at = {at.line + 1, lineFrom(text, at.start).next};
    lastRead = at;
    // Cutting before looking for the line's end keeps the search within MaxLineRead characters,
    // however long the line is.
    const QStringView rest = text.sliced(at.start, std::min(text.size() - at.start, MaxLineRead));
    return rest.first(lineFrom(rest, 0).end);
}

EntryKey NameList::entry(int index) const
{
    return {keptName(line(index)), occurrence(index)};
}

const std::vector<QStringView>& NameList::blankNames() const
{
    static const std::vector<QStringView> none;
    return entries ? entries->blankNames() : none;
}

std::span<const int> NameList::linesNamed(QStringView name) const
{
    return entries ? entries->linesNamed(name) : std::span<const int>();
}

bool NameList::anyHalfPair() const
{
    return entries && entries->anyRepaired();
}

int NameList::occurrence(int index) const
{
    return entries ? entries->occurrence(index) : 1;
}

int NameList::indexOf(const EntryKey& key) const
{
    return entries ? entries->indexOf(key) : -1;
}
