/*
 * Reads an .xls in two processes. readXls checks the content, copies it to a file in memory and
 * forks; the child limits its own memory, turns the workbook into a WorkbookRead and streams it
 * into a pipe. The parent collects bytes until the pipe closes, reaps the child and decodes them.
 * A refusal decided in the child travels as an ordinary result with exit status 0, while a child
 * that dies or sends a broken stream is reported as TooLarge. The two streaming functions must
 * therefore agree field by field.
 */
#include "sheets/OleFile.h"
#include "sheets/Readers.h"
#include "sheets/SheetGrid.h"

#include <QDataStream>
#include <QIODevice>

#include <freexl.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// FreeXL allocates every sheet's cells at once from the row and column counts the
// file declares, before any can be asked about (freexl_open_info does too), and
// multiplies them in 32 bits. So it runs in a child process under a memory limit,
// and hands the cells back through a pipe.
namespace {

constexpr rlim_t childMemory = 512 * 1024 * 1024; // above what the child already maps
// Given to poll for each wait on the pipe.
constexpr int childSeconds = 30;

// Owns one file descriptor and closes it on destruction, so the early returns in readXls need no
// cleanup of their own. Copying is deleted because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }
    // Closes what is held before taking the replacement; without an argument it just closes early,
    // as readXls does with its write end.
    void reset(int replacement = -1)
    {
        if (fd >= 0)
            ::close(fd);
        fd = replacement;
    }

private:
    // Negative when nothing is held, which is also what a failed memfd_create leaves here.
    int fd;
};

QString freexlError(int code)
{
    return u"FreeXL error %1"_s.arg(code);
}

SheetProblem problemOf(int code)
{
    return code == FREEXL_INSUFFICIENT_MEMORY ? SheetProblem::TooLarge : SheetProblem::Damaged;
}

SheetCell cellOf(const FreeXL_CellValue& value)
{
    using Kind = SheetCell::Kind;
    switch (value.type) {
    case FREEXL_CELL_INT:
        return {Kind::Number, QString::number(value.value.int_value)};
    case FREEXL_CELL_DOUBLE:
        // Fifteen significant digits hide the noise of binary fractions: 0.30000000000000004
        // becomes "0.3". Whole numbers of up to fifteen digits keep them all, and from 1e15 on the
        // text switches to an exponent.
        return {Kind::Number, QString::number(value.value.double_value, 'g', 15)};
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: {
        QString text = QString::fromUtf8(value.value.text_value);
        // An empty text counts as no cell, so the caller leaves it out of the grid.
        return {text.isEmpty() ? Kind::Empty : Kind::Text, text};
    }
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        // FreeXL hands dates and times over as text already formatted, so they are not converted
        // here.
        return {Kind::Date, QString::fromUtf8(value.value.text_value)};
    default:
        return {};
    }
}

// In the child: the whole workbook read through FreeXL.
WorkbookRead readWithFreexl(const QByteArray& path, const SheetLimits& limits)
{
    const void* handle = nullptr;
    const int opened = freexl_open(path.constData(), &handle);
    // Closes the handle on each way out, including the refusals in the middle of the sheet loop.
    struct Closer {
        const void* handle;
        ~Closer() { freexl_close(handle); }
    } closer{handle};
    unsigned int info = 0;
    if (handle && freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return refusal(SheetProblem::Encrypted, u"FreeXL reports the workbook as obfuscated"_s);
    if (opened != FREEXL_OK)
        return refusal(problemOf(opened), freexlError(opened));
    unsigned int count = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    WorkbookRead result;
    // One budget serves the grids of all sheets, so the cells of earlier sheets count against
    // later ones.
    CellBudget budget(limits);
    for (unsigned short index = 0; index < count; ++index) {
        Sheet sheet;
        const char* name = nullptr;
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (int error = freexl_get_worksheet_name(handle, index, &name); error != FREEXL_OK)
            return refusal(problemOf(error), freexlError(error));
        // Copies the name, which belongs to FreeXL and goes away with the handle.
        sheet.name = QString::fromUtf8(name);
        // The dimensions and cell values below are those of the active worksheet, so it has to be
        // selected before either is asked for.
        if (int error = freexl_select_active_worksheet(handle, index); error != FREEXL_OK)
            return refusal(problemOf(error), freexlError(error));
        freexl_worksheet_dimensions(handle, &rows, &columns);
        SheetGrid grid(sheet, budget);
        for (unsigned int row = 0; row < rows; ++row) {
            for (unsigned short column = 0; column < columns; ++column) {
                FreeXL_CellValue value;
                // A cell that can't be read is left out and the rest of the sheet still counts.
                if (freexl_get_cell_value(handle, row, column, &value) != FREEXL_OK)
                    continue;
                SheetCell cell = cellOf(value);
                if (cell.kind != SheetCell::Kind::Empty && !grid.put(row, column, std::move(cell)))
                    return refusal(SheetProblem::TooLarge, u"more cells than %1"_s.arg(limits.cells));
            }
        }
        result.sheets.push_back(std::move(sheet));
    }
    return result;
}

// Writes each list as a count followed by its items. One sheet with a single row of two cells goes
// out as problem, detail, 1, name, hidden, 1, 2, kind, text, kind, text. A change in order or
// integer width here needs the same change in readFrom.
QDataStream& operator<<(QDataStream& stream, const WorkbookRead& read)
{
    stream << static_cast<int>(read.problem) << read.detail << static_cast<quint32>(read.sheets.size());
    for (const Sheet& sheet : read.sheets) {
        stream << sheet.name << sheet.hidden << static_cast<quint32>(sheet.rows.size());
        for (const auto& row : sheet.rows) {
            stream << static_cast<quint32>(row.size());
            for (const SheetCell& cell : row)
                stream << static_cast<quint8>(cell.kind) << cell.text;
        }
    }
    return stream;
}

// Reverses operator<< and returns false when the stream ends early or is malformed; `read` may
// then be partly filled and must be dropped.
bool readFrom(QDataStream& stream, WorkbookRead& read)
{
    int problem = 0;
    quint32 sheets = 0;
    stream >> problem >> read.detail >> sheets;
    // The status is tested on each turn, so a count larger than the data behind it ends the loop
    // soon after the bytes run out. Nothing is reserved from the counts.
    for (quint32 s = 0; s < sheets && stream.status() == QDataStream::Ok; ++s) {
        Sheet& sheet = read.sheets.emplace_back();
        quint32 rows = 0;
        stream >> sheet.name >> sheet.hidden >> rows;
        for (quint32 r = 0; r < rows && stream.status() == QDataStream::Ok; ++r) {
            auto& row = sheet.rows.emplace_back();
            quint32 cells = 0;
            stream >> cells;
            for (quint32 c = 0; c < cells && stream.status() == QDataStream::Ok; ++c) {
                quint8 kind = 0;
                SheetCell& cell = row.emplace_back();
                stream >> kind >> cell.text;
                cell.kind = static_cast<SheetCell::Kind>(kind);
            }
        }
    }
    read.problem = static_cast<SheetProblem>(problem);
    return stream.status() == QDataStream::Ok;
}

// The child's memory limit: what it maps already, and room to read in.
void limitMemory()
{
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    // RLIMIT_AS covers the whole address space, including what the fork inherited, so that part is
    // added to the allowance. With 100,000 pages of 4096 bytes, 409,600,000 bytes are mapped and
    // the limit becomes 946,470,912. If statm can't be read, the limit is childMemory alone.
    const rlim_t mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const struct rlimit limit = {mapped + childMemory, mapped + childMemory};
    ::setrlimit(RLIMIT_AS, &limit);
}

// Leaves through _exit on purpose: a normal exit would run the exit handlers and flush the stdio
// buffers copied from the parent.
[[noreturn]] void runChild(int contentFd, int output, const SheetLimits& limits)
{
    limitMemory();
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        // Opening the descriptor through /proc gives a new file offset at zero, so the parent need
        // not rewind after writing the content.
        stream << readWithFreexl("/proc/self/fd/" + QByteArray::number(contentFd), limits);
    }
    // A pipe takes a large buffer in pieces, so writing goes on from where the last call stopped.
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(output, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // The non-zero status tells the parent not to use the part already sent.
        if (n <= 0)
            ::_exit(1);
        written += n;
    }
    ::_exit(0);
}

} // namespace

WorkbookRead readXls(const QByteArray& content, const SheetLimits& limits)
{
    if (!ole::isCompoundFile(content))
        return refusal(SheetProblem::NotItsKind, u"not an OLE compound file"_s);
    // FreeXL opens a path: the bytes already read go to a file in memory, so that what
    // is read is exactly what was checked.
    Descriptor memory(::memfd_create("rollcall-xls", 0));
    if (memory.get() < 0)
        return refusal(SheetProblem::Damaged, QString::fromLocal8Bit(std::strerror(errno)));
    // One write may take less than it was given, and a signal may interrupt it before it takes
    // anything; both cases go round again.
    for (qsizetype written = 0; written < content.size();) {
        const ssize_t n = ::write(memory.get(), content.constData() + written,
                                  static_cast<size_t>(content.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return refusal(SheetProblem::Damaged, QString::fromLocal8Bit(std::strerror(errno)));
        written += n;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return refusal(SheetProblem::Damaged, QString::fromLocal8Bit(std::strerror(errno)));
    Descriptor input(ends[0]);
    Descriptor output(ends[1]);
    const pid_t child = ::fork();
    if (child < 0)
        return refusal(SheetProblem::Damaged, QString::fromLocal8Bit(std::strerror(errno)));
    if (child == 0)
        runChild(memory.get(), output.get(), limits);
    // The parent must drop its own write end, or the read below would never see the end of the
    // pipe after the child exits.
    output.reset();

    QByteArray bytes;
    bool timedOut = false;
    for (;;) {
        pollfd ready{input.get(), POLLIN, 0};
        // The child sends nothing until the workbook is read, so the first wait spans all of
        // FreeXL's work. Later waits start afresh for each chunk.
        const int polled = ::poll(&ready, 1, childSeconds * 1000);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0) {
            timedOut = true;
            ::kill(child, SIGKILL);
            break;
        }
        char chunk[65536];
        const ssize_t n = ::read(input.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the child has closed its end, normally by exiting.
        if (n <= 0)
            break;
        bytes.append(chunk, n);
    }
    int status = 0;
    // Reaps the child on the timeout path too, so that no zombie stays behind, and fetches the
    // status judged below.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Comes before the status check, because a child killed for its slowness would otherwise be
    // reported as out of memory.
    if (timedOut)
        return refusal(SheetProblem::Damaged, u"FreeXL took more than %1 s"_s.arg(childSeconds));
    WorkbookRead result;
    QDataStream stream(bytes);
    // The exit status is tested first, so the bytes are decoded only when the child says it wrote
    // them all.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !readFrom(stream, result)) {
        // Out of memory under the limit shows as an abort or a failed allocation.
        return refusal(SheetProblem::TooLarge, u"FreeXL stopped (status %1) reading within %2 MiB"_s.arg(status).arg(
                                                   childMemory >> 20));
    }
    return result;
}
