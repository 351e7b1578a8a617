#pragma once

#include "roll/CallRecord.h"
#include "roll/ListInUse.h"
#include "roll/NameListFile.h"
#include "roll/RollCycle.h"
#include "roll/RollFilter.h"
#include "roll/RoundFile.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

// The roll as the teacher runs it: the list in use and its class, the round of
// "每人一次", today's absentees, the record of who was called and the roll itself.
// Its operations are what the teacher does; the window only shows what they return.
// File failures are thrown as Failure, each by an operation of its own, so that one
// of them never keeps another's work from being done.
class RollSession {
public:
    // `settingsDirectory` ends in '/': rounds are kept below it.
    explicit RollSession(QString settingsDirectory);

    // What a press of 开始 did.
    struct Started {
        bool rolling = false;
        // Everyone present had been called: a new round began (and wants keeping).
        bool newRound = false;
        // Everyone is absent today: nothing to roll.
        bool allAbsent = false;
        // The name to show at once, so that a quick stop cannot land on one already
        // called in this round.
        std::optional<QString> shown;
    };
    // The entry the roll stopped on.
    struct Pick {
        int index = -1; // -1 when the display shows none of the list's entries
        QString name;
    };

    // The class list in use and how the menu names it; everything of the class
    // before starts anew. Nothing is read here.
    void useClass(const NameListPath& list, const QString& className);
    // The class chosen last time, by its file name as the settings keep it, unless
    // that file has gone since (a link that names nothing counts as gone).
    // A workbook's sheet is remembered beside its file.
    void useRememberedClass(const QString& fileName, const QString& sheet);
    // Another class, its list read: taken between rolls; while the roll runs it waits
    // for takeWaitingClass(), so that one roll goes through one class. Says whether it
    // was taken now.
    bool switchClass(const NameListPath& list, const QString& className, NameList read);
    // After a stop, once the stopped roll's round and record are kept: the class that
    // waited for it is taken now, and says so.
    bool takeWaitingClass();
    // The list file was read (again): taken now, or at the stop when the roll runs;
    // an empty list is never taken. Says whether what was read was empty.
    bool listRead(NameList read);

    Started start();
    // One tick: the name to show, none when every entry is passed by.
    std::optional<QString> tick();
    Pick stop();

    void setEachOnce(bool on);
    void setRecording(bool on) { recording = on; }
    void newRound();
    void setAbsent(const QSet<int>& indexes, const NameList& shown)
    {
        filter.setAbsent(indexes, shown);
        ++filterChanges;
    }

    // Reading the round of "每人一次", which for a school's worth of names takes seconds:
    // made on the session's thread, run on any, and handed back to the session.
    class RoundLoad {
    public:
        // Reads the file and matches it against the list as it was when the load was made.
        void run();
        // Large enough to stall the window for long: best run on a thread of its own.
        bool large() const;

    private:
        friend class RollSession;
        RoundLoad(RoundFile file, qint64 maxBytes, RollFilter filter, int changes, int generation, int rounds);

        RoundFile file;
        qint64 maxBytes;
        RollFilter filter;
        int changes;    // the session's filter changes when the load was made
        int generation; // the session's class when the load was made
        int rounds;     // the rounds begun in it by then
        std::optional<QString> failure;
    };

    // The load of the round when "每人一次" needs it and it has been neither read nor
    // asked for; none otherwise.
    std::optional<RoundLoad> roundLoad();
    // A load that ran: its round taken, with whatever changed meanwhile (a stop, a
    // list read again); dropped when the class changed since. Throws when the round
    // could not be read, and a new round begins.
    void takeRound(RoundLoad load);
    // Both at once, on this thread.
    void loadRound();
    // Keeps the round on disk; throws as RoundFile::save does.
    void keepRound();
    // Adds the pick to the record when recording; a blank name (BlankName.h) never is.
    // Throws as CallRecord::append does, and returns what it says of a record moved aside.
    std::optional<QString> record(const Pick& pick, const QDateTime& when);

    bool rolling() const { return roll.state() == RollCycle::State::Rolling; }
    const QString& caption() const { return roll.caption(); }
    const NameList& names() const { return listInUse.names(); }
    int NameCount() const { return names().lineCount(); }
    bool eachOnce() const { return filter.eachOnce(); }
    QSet<int> absent() const { return filter.absent(); }
    const NameListPath& listPath() const { return path; }
    const QString& className() const { return shownClassName; }
    const CallRecord& callRecord() const { return *records; }

private:
    void listChanged();

    QString settingsDirectory;
    NameListPath path;
    QString shownClassName;
    ListInUse listInUse;
    RollCycle roll;
    RollFilter filter;
    std::optional<RoundFile> round;
    bool roundAsked = false;
    int filterChanges = 0;
    int classGeneration = 0;
    int roundsBegun = 0;
    std::optional<CallRecord> records;
    struct WaitingClass {
        NameListPath list;
        QString name;
        NameList read;
    };
    std::optional<WaitingClass> waitingClass;
    bool recording = false;
    // The list index of the name on display, or -1 while it shows none of this list.
    int shownIndex = -1;
};
