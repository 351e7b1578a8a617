/*
 * Holds sole ownership of a descriptor, passed on by move, with any negative value meaning none.
 */
#pragma once

#include <unistd.h>
#include <utility>

// An open file of the system, closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd(fd) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        // Without this check, a self-move would close the descriptor and then keep its stale
        // number.
        if (this != &other) {
            if (fd >= 0)
                ::close(fd);
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }

    // Lent only: closing it stays with this object.
    int get() const { return fd; }
    bool isOpen() const { return fd >= 0; }

private:
    int fd;
};
