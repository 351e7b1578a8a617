#include "roll/NameListFile.h"

#include "roll/Failure.h"
#include "platform/FileDescriptor.h"
#include "platform/RegularFile.h"
#include "roll/TextDecoding.h"

#include <QStringDecoder>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const char* action, const NameListPath& path, const QString& reason)
{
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

NameListPath NameListPath::withFileName(const QByteArray& fileName) const
{
    NameListPath other = *this;
    if (isKnown())
        other.path = directory() + fileName;
    return other;
}

QString NameListPath::display() const
{
    if (!isKnown())
        return NameListFileName;
    QStringList parts;
    for (const QByteArray& part : path.split('/'))
        parts << decodedFileName(part);
    return parts.join(u'/');
}

QUrl NameListPath::url() const
{
    QUrl address;
    address.setScheme(u"file"_s);
    address.setPath(QString::fromLatin1(path.toPercentEncoding("/")), QUrl::TolerantMode);
    return address;
}

QString NameListPath::unknownReason() const
{
    return u"The current directory cannot be found: %1"_s.arg(systemReason(error));
}

NameList loadNameListFile(const NameListPath& path)
{
    requireKnown("open", path);
    QString text;
    {
        // The file's bytes are let go before the list is built: a large list then
        // costs its text once, not twice.
        const auto read = readRegularFile(path.bytes(), MaxNameListFileBytes);
        if (const auto* refusal = std::get_if<FileRefusal>(&read)) {
            if (refusal->kind == FileRefusal::Kind::TooLarge)
                throw Failure(u"Text exceeds memo capacity"_s);
            fail("open", path, refusal->reason());
        }
        text = decodeText(std::get<FileContent>(read).bytes).text;
    }
    return NameList(std::move(text));
}

bool createNameListFileIfMissing(const NameListPath& path)
{
    requireKnown("create", path);
    const FileDescriptor created = createExclusively(path.bytes(), O_WRONLY);
    if (!created.isOpen() && errno != EEXIST)
        fail("create", path, systemReason(errno));
    return created.isOpen();
}
