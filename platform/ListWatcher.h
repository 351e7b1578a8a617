#pragma once

#include "platform/FileDescriptor.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <sys/types.h>

// Tells when the list file has changed on disk, once per save, whether the editor
// writes the file in place or renames a new file over it. A change in its directory
// that leaves the file as it was (another file, an editor's swap file) tells
// nothing, so a list that stays unreadable is reported once, not once per notice.
class ListWatcher final : public QObject {
    Q_OBJECT
public:
    // Editors write a save in several steps; the file is looked at once they have
    // been quiet this long.
    static constexpr std::chrono::milliseconds SettleTime{200};

    // The file's path as the system's bytes; watches nothing when it is empty.
    explicit ListWatcher(const QByteArray& filePath, QObject* parent = nullptr);

    // The program has just changed the file itself and knows what it holds: that
    // change is no news.
    void noteOwnChange();

signals:
    void changed();

private:
    // What any save changes about the file, or why it cannot be looked at.
    struct FileState {
        int error = 0;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        time_t changedSeconds = 0;
        long changedNanoseconds = 0;

        bool operator==(const FileState&) const = default;
    };
    FileState state() const;
    void watchFile();
    void settled();

    QByteArray listPath;
    // The directory is watched through an open descriptor of it: QFileSystemWatcher
    // takes paths as text, which cannot carry a folder name in GBK bytes.
    FileDescriptor directory;
    QString fileInDirectory;
    QFileSystemWatcher watcher{this};
    QTimer settleTimer{this};
    FileState seen;
    bool fileNotified = false;
};
