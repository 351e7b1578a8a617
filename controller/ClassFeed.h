#pragma once

#include "roll/ClassLists.h"
#include "roll/NameListFile.h"

#include <QObject>

class ListReader;
class ListWatcher;

// The lists the roll takes once the window is up, each read on a thread of its own so
// that no size of list stalls the window: the list in use again whenever its file is
// saved, and the list of a class chosen from the menu.
class ClassFeed final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Watches the list in use from now on; a read of the list before is dropped.
    void follow(const NameListPath& inUse);
    // The program has just written the list in use itself: that change is no news.
    void noteOwnChange();
    // Reads the list of a class in the directory of `inUse`; a read of a class chosen
    // before is dropped.
    void fetch(const NameListPath& inUse, const ClassList& chosen);

    // After listRead() or classRead(): what was read, or the failure that ended the
    // read, thrown here.
    NameList takeList();
    NameList takeClass();
    // The class whose list classRead() announces, and its list's path.
    const ClassList& fetched() const { return fetchedClass; }
    const NameListPath& fetchedList() const { return fetchedPath; }

signals:
    void listRead();
    void classRead();

private:
    ListWatcher* watcher = nullptr;
    ListReader* reader = nullptr;
    ListReader* classReader = nullptr;
    ClassList fetchedClass;
    NameListPath fetchedPath;
};
