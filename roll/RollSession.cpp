#include "roll/RollSession.h"

#include "roll/BlankName.h"
#include "roll/ClassLists.h"

#include <utility>

#include <sys/stat.h>

RollSession::RollSession(QString directory) : settingsDirectory(std::move(directory)) {}

void RollSession::useClass(const NameListPath& list, const QString& className)
{
    path = list;
    shownClassName = className;
    records.emplace(path);
    round.reset();
    listInUse = ListInUse();
    roll = RollCycle();
    const bool eachOnceOn = filter.eachOnce();
    filter = RollFilter();
    filter.setEachOnce(eachOnceOn);
    shownIndex = -1;
}

void RollSession::useRememberedClass(const QString& fileName, const QString& sheet)
{
    const auto chosen = ClassLists::named(fileName, sheet);
    if (!chosen)
        return;
    const NameListPath list = ClassLists::pathOf(path, *chosen);
    struct stat file {};
    if (list.isKnown() && ::stat(list.bytes().constData(), &file) == 0)
        useClass(list, chosen->name);
}

bool RollSession::switchClass(const NameListPath& list, const QString& className, NameList read)
{
    if (rolling()) {
        waitingClass = {list, className, std::move(read)};
        return false;
    }
    waitingClass.reset();
    useClass(list, className);
    listRead(std::move(read));
    return true;
}

bool RollSession::takeWaitingClass()
{
    if (!waitingClass || rolling())
        return false;
    WaitingClass taken = std::move(*waitingClass);
    waitingClass.reset();
    return switchClass(taken.list, taken.name, std::move(taken.read));
}

bool RollSession::listRead(NameList read)
{
    const bool empty = read.lineCount() == 0;
    if (listInUse.offer(std::move(read), roll.state()))
        listChanged();
    return empty;
}

void RollSession::listChanged()
{
    filter.setList(listInUse.names());
    shownIndex = -1;
}

RollSession::Started RollSession::start()
{
    Started started;
    if (rolling())
        return started;
    if (NameCount() > 0) {
        if (filter.roundComplete()) {
            filter.newRound();
            started.newRound = true;
        }
        if (!filter.anyPresent()) {
            started.allAbsent = true;
            return started;
        }
    }
    roll.press();
    started.rolling = true;
    if (!filter.excluded().empty())
        started.shown = tick();
    return started;
}

std::optional<QString> RollSession::tick()
{
    const int index = roll.advance(NameCount(), filter.excluded());
    if (index < 0)
        return std::nullopt;
    // An empty list shows an empty display, which is none of its entries.
    shownIndex = index < NameCount() ? index : -1;
    return names().line(index);
}

RollSession::Pick RollSession::stop()
{
    if (!rolling())
        return {};
    roll.press();
    Pick pick;
    if (shownIndex >= 0)
        pick = {shownIndex, names().line(shownIndex)};
    filter.markCalled(shownIndex);
    if (listInUse.rollStopped())
        listChanged();
    return pick;
}

void RollSession::setEachOnce(bool on)
{
    filter.setEachOnce(on);
}

void RollSession::newRound()
{
    filter.newRound();
}

void RollSession::loadRound()
{
    if (!filter.eachOnce() || round || NameCount() == 0)
        return;
    round.emplace(settingsDirectory, path);
    filter.setCalled(round->load(RoundFile::largestFor(names())));
}

void RollSession::keepRound()
{
    if (filter.eachOnce() && round)
        round->save(filter.called());
}

std::optional<QString> RollSession::record(const Pick& pick, const QDateTime& when)
{
    if (!recording || pick.index < 0 || isBlankName(pick.name))
        return std::nullopt;
    return records->append(when, shownClassName, pick.name);
}
