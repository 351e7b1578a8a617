#include "roll/RollSession.h"

#include "roll/BlankName.h"
#include "roll/ClassLists.h"
#include "roll/Failure.h"

#include <QFile>

#include <utility>

#include <sys/stat.h>

RollSession::RollSession(QString directory) : settingsDirectory(std::move(directory)) {}

void RollSession::useClass(const NameListPath& list, const QString& className)
{
    path = list;
    shownClassName = className;
    records.emplace(path);
    round.reset();
    roundAsked = false;
    ++classGeneration;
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
    ++filterChanges;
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
            ++filterChanges;
            ++roundsBegun;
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
    ++filterChanges;
    if (listInUse.rollStopped())
        listChanged();
    return pick;
}

void RollSession::setEachOnce(bool on)
{
    filter.setEachOnce(on);
    ++filterChanges;
}

void RollSession::newRound()
{
    filter.newRound();
    ++filterChanges;
    ++roundsBegun;
}

RollSession::RoundLoad::RoundLoad(RoundFile roundFile, qint64 largest, RollFilter asItWas, int changesThen,
                                  int generationThen, int roundsThen)
    : file(std::move(roundFile)), maxBytes(largest), filter(std::move(asItWas)), changes(changesThen),
      generation(generationThen), rounds(roundsThen)
{
}

void RollSession::RoundLoad::run()
{
    try {
        filter.setCalled(file.load(maxBytes));
    } catch (const Failure& unread) {
        failure = unread.message();
    }
}

bool RollSession::RoundLoad::large() const
{
    // A round of a few thousand names is read and matched in a few milliseconds.
    constexpr qint64 LargeBytes = 1024 * 1024;
    struct stat status {};
    return ::stat(QFile::encodeName(file.path()).constData(), &status) == 0 && status.st_size >= LargeBytes;
}

std::optional<RollSession::RoundLoad> RollSession::roundLoad()
{
    if (!filter.eachOnce() || round || roundAsked || NameCount() == 0)
        return std::nullopt;
    roundAsked = true;
    return RoundLoad(RoundFile(settingsDirectory, path), RoundFile::largestFor(names()), filter, filterChanges,
                     classGeneration, roundsBegun);
}

void RollSession::takeRound(RoundLoad load)
{
    if (load.generation != classGeneration)
        return;
    roundAsked = false;
    round.emplace(std::move(load.file));
    if (load.changes == filterChanges) {
        filter = std::move(load.filter);
    } else if (load.rounds != roundsBegun) {
        // A round begun while the old one was read: the old one's calls count no more.
    } else {
        // Calls made while the round was read come after those it held.
        std::vector<EntryKey> called = load.filter.called();
        called.insert(called.end(), filter.called().begin(), filter.called().end());
        filter.setCalled(called);
    }
    if (load.failure)
        throw Failure(*load.failure);
}

void RollSession::loadRound()
{
    if (auto load = roundLoad()) {
        load->run();
        takeRound(std::move(*load));
    }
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
