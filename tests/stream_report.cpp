// Started in place of a speech server: writes to the file named in
// ROLLCALL_STREAM_REPORT what its standard streams are, one line each ("0 null
// blocking", "2 pipe blocking", "1 closed"), writes "streams reported" to its error
// output, and exits 3.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int main()
{
    const char* reportPath = std::getenv("ROLLCALL_STREAM_REPORT");
    if (!reportPath)
        return 2;
    struct stat null{};
    if (::stat("/dev/null", &null) != 0)
        return 2;
    char report[256] = {};
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat stream{};
        const int flags = ::fcntl(fd, F_GETFL);
        const char* kind = "other";
        if (flags < 0 || ::fstat(fd, &stream) != 0)
            kind = "closed";
        else if (S_ISCHR(stream.st_mode) && stream.st_rdev == null.st_rdev)
            kind = "null";
        else if (S_ISFIFO(stream.st_mode))
            kind = "pipe";
        const char* blocking = flags >= 0 && (flags & O_NONBLOCK) ? " nonblocking" : flags >= 0 ? " blocking" : "";
        std::snprintf(report + std::strlen(report), sizeof report - std::strlen(report), "%d %s%s\n", fd, kind,
                      blocking);
    }
    FILE* file = std::fopen(reportPath, "w");
    if (!file)
        return 2;
    std::fputs(report, file);
    std::fclose(file);
    static const char told[] = "streams reported\n";
    (void)!::write(STDERR_FILENO, told, sizeof told - 1);
    return 3;
}
