#include "controller/ClassFeed.h"

#include "platform/ListWatcher.h"
#include "roll/ListReader.h"

namespace {

// A reader or watcher replaced may be the one whose signal is being handled: it says
// nothing more, and goes once the handler has returned.
template <typename Object>
void retire(Object*& object, Object* successor)
{
    if (object) {
        object->disconnect();
        object->deleteLater();
    }
    object = successor;
}

} // namespace

void ClassFeed::follow(const NameListPath& inUse)
{
    retire(watcher, new ListWatcher(inUse.bytes(), this));
    retire(reader, new ListReader(inUse, this));
    connect(watcher, &ListWatcher::changed, reader, &ListReader::read);
    connect(reader, &ListReader::finished, this, &ClassFeed::listRead);
}

void ClassFeed::noteOwnChange()
{
    if (watcher)
        watcher->noteOwnChange();
}

void ClassFeed::fetch(const NameListPath& inUse, const ClassList& chosen)
{
    fetchedClass = chosen;
    fetchedPath = ClassLists::pathOf(inUse, chosen);
    retire(classReader, new ListReader(fetchedPath, this));
    connect(classReader, &ListReader::finished, this, &ClassFeed::classRead);
    classReader->read();
}

NameList ClassFeed::takeList()
{
    return reader->take();
}

NameList ClassFeed::takeClass()
{
    return classReader->take();
}
