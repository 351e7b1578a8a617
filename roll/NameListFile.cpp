/*
 * Finds the list file of a directory and turns it into names, keeping its path as raw bytes that
 * are decoded only for messages. A current directory that cannot be found leaves a path carrying
 * the errno, which reading or creating then throws as a Failure. Loading goes by the path's kind:
 * text is read whole, decoded and handed to the list, while a spreadsheet goes to the installed
 * workbook reader.
 */
#include "roll/NameListFile.h"

#include "roll/Failure.h"
#include "platform/FileDescriptor.h"
#include "platform/RegularFile.h"
#include "roll/ListKind.h"
#include "roll/SheetFile.h"
#include "roll/TextDecoding.h"

#include <QStringDecoder>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const char* action, const NameListPath& path, const QString& reason)
{
    // The three texts go into one arg() call, so a "%3" inside a file name is shown as it is and
    // not filled in by a later replacement.
    throw Failure(u"Cannot %1 file \"%2\". %3"_s.arg(QLatin1String(action), path.display(), reason));
}

void requireKnown(const char* action, const NameListPath& path)
{
    if (!path.isKnown())
        fail(action, path, path.unknownReason());
}

} // namespace

QString decodedFileName(QByteArrayView part)
{
    // Stateless makes a sequence cut off at the end count as an error at once. The conversion runs
    // when its result is assigned to text, so hasError() has to be asked after that.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(part);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb18030("GB18030", QStringConverter::Flag::Stateless);
    return gb18030(part);
}

NameListPath NameListPath::inCurrentDirectory()
{
    const std::unique_ptr<char, decltype(&std::free)> directory(::getcwd(nullptr, 0), &std::free);
    if (!directory) {
        NameListPath unknown;
        unknown.error = errno;
        return unknown;
    }
    return inDirectory(directory.get());
}

NameListPath NameListPath::inDirectory(const QByteArray& directory)
{
    NameListPath located;
    located.path = directory + (directory.endsWith('/') ? "" : "/") + NameListFileName.toUtf8();
    return located;
}

NameListPath NameListPath::inUseIn(const QByteArray& directory)
{
    const NameListPath text = inDirectory(directory);
    const auto present = [](const NameListPath& list) {
        // lstat() does not follow a link, so a link whose target is gone still counts as present
        // and hides the lists that come after it.
        struct stat status {};
        return ::lstat(list.bytes().constData(), &status) == 0;
    };
    if (present(text))
        return text;
    for (const ListKind kind : {ListKind::Xlsx, ListKind::Xls, ListKind::Ods, ListKind::Csv}) {
        const NameListPath sheet = text.withFileName(u"名单.%1"_s.arg(extensionOf(kind)).toUtf8());
        if (present(sheet))
            return sheet;
    }
    return text;
}

NameListPath NameListPath::inUseInCurrentDirectory()
{
    const NameListPath text = inCurrentDirectory();
    return text.isKnown() ? inUseIn(text.directory()) : text;
}

NameListPath NameListPath::withFileName(const QByteArray& fileName) const
{
    NameListPath other = *this;
    other.sheetName.clear();
    if (isKnown())
        other.path = directory() + fileName;
    return other;
}

NameListPath NameListPath::withSheet(const QString& sheet) const
{
    NameListPath other = *this;
    other.sheetName = sheet;
    return other;
}

QString NameListPath::display() const
{
    if (!isKnown())
        return NameListFileName;
    QStringList parts;
    // Each part is decoded on its own, so one folder with GBK bytes does not turn the UTF-8 parts
    // beside it into GB18030 text.
    for (const QByteArray& part : path.split('/'))
        parts << decodedFileName(part);
    return parts.join(u'/');
}

QString NameListPath::fileDisplay() const
{
    if (!isKnown())
        return NameListFileName;
    return decodedFileName(QByteArrayView(path).sliced(path.lastIndexOf('/') + 1));
}

QUrl NameListPath::url() const
{
    QUrl address;
    address.setScheme(u"file"_s);
    // Bytes outside ASCII become escapes, 0xC3 for instance %C3, so fromLatin1() loses nothing;
    // the slashes stay as separators. TolerantMode keeps these escapes, where DecodedMode would
    // escape each % again.
    address.setPath(QString::fromLatin1(path.toPercentEncoding("/")), QUrl::TolerantMode);
    return address;
}

QString NameListPath::unknownReason() const
{
    return u"The current directory cannot be found: %1"_s.arg(systemReason(error));
}

QByteArray readNameListBytes(const NameListPath& path)
{
    requireKnown("open", path);
    auto read = readRegularFile(path.bytes(), MaxNameListFileBytes);
    if (const auto* refusal = std::get_if<FileRefusal>(&read)) {
        if (refusal->kind == FileRefusal::Kind::TooLarge)
            throw Failure(u"Text exceeds memo capacity"_s);
        fail("open", path, refusal->reason());
    }
    return std::move(std::get<FileContent>(read).bytes);
}

NameList loadNameListFile(const NameListPath& path)
{
    if (listKindOf(path.bytes()) != ListKind::Text)
        return namesOfSheetFile(path, installedWorkbookReader());
    // The file's bytes are let go before the list is built: a large list then costs
    // its text once, not twice.
    QString text = decodeText(readNameListBytes(path)).text;
    return NameList(std::move(text));
}

bool createNameListFileIfMissing(const NameListPath& path)
{
    requireKnown("create", path);
    // An empty file is no workbook: the spreadsheet program would call it damaged.
    if (listKindOf(path.bytes()) != ListKind::Text)
        return false;
    // EEXIST is no failure: a file is already there, and the answer is just false.
    const FileDescriptor created = createExclusively(path.bytes(), O_WRONLY);
    if (!created.isOpen() && errno != EEXIST)
        fail("create", path, systemReason(errno));
    return created.isOpen();
}
