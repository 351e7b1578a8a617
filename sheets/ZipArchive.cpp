/*
 * Opens a zip held in memory through libzip and gives out its members as devices that inflate
 * while they are read. Failures are kept as a problem and a detail in the archive or the member,
 * where the caller asks for them after the fact. A member reads through the archive that opened
 * it, so the archive must outlive it.
 */
#include "sheets/ZipArchive.h"

#include <zip.h>

using namespace Qt::StringLiterals;

// Takes over `file`, which the destructor closes.
ZipMember::ZipMember(zip_file* file, qint64 limit) : file(file), limit(limit)
{
    // Unbuffered, so that QIODevice doesn't read ahead and `taken` follows what the caller asked
    // for.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

ZipMember::~ZipMember()
{
    zip_fclose(file);
}

qint64 ZipMember::readData(char* data, qint64 maxSize)
{
    // A fault is final: later reads fail without touching libzip again.
    if (fault != SheetProblem::None)
        return -1;
    // One byte past the limit is enough to know it is passed.
    const qint64 wanted = std::min(maxSize, limit + 1 - taken);
    const zip_int64_t got = zip_fread(file, data, static_cast<zip_uint64_t>(wanted));
    if (got < 0) {
        fault = SheetProblem::Damaged;
        faultDetail = QString::fromUtf8(zip_file_strerror(file));
        return -1;
    }
    // With a limit of 100 and 90 taken, at most 11 bytes are asked for. Ten more make exactly 100
    // and pass; eleven make 101 and fail.
    taken += got;
    if (taken > limit) {
        fault = SheetProblem::TooLarge;
        faultDetail = u"an archive member inflates past %1 bytes"_s.arg(limit);
        return -1;
    }
    return got;
}

ZipArchive::ZipArchive(const QByteArray& content) : bytes(content)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0,
                                                    &error);
    if (source)
        archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        // An opened archive owns its source, so it is freed here only when opening failed.
        if (source)
            zip_source_free(source);
        // A zip's first bytes are a member's header: with them, it is a zip that is damaged.
        fault = bytes.startsWith("PK\x03\x04") ? SheetProblem::Damaged : SheetProblem::NotItsKind;
        faultDetail = QString::fromUtf8(zip_error_strerror(&error));
    }
    zip_error_fini(&error);
}

ZipArchive::~ZipArchive()
{
    // Closes without writing anything back.
    if (archive)
        zip_discard(archive);
}

bool ZipArchive::contains(const QString& name) const
{
    return archive && zip_name_locate(archive, name.toUtf8().constData(), 0) >= 0;
}

std::unique_ptr<ZipMember> ZipArchive::open(const QString& name, const SheetLimits& limits, SheetProblem& problem,
                                            QString& detail) const
{
    zip_file_t* file = archive ? zip_fopen(archive, name.toUtf8().constData(), 0) : nullptr;
    if (!file) {
        // Separates a missing password and an unknown method from damage; a name that isn't in the
        // archive counts as damage.
        const int code = archive ? zip_error_code_zip(zip_get_error(archive)) : ZIP_ER_INVAL;
        problem = code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD ? SheetProblem::Encrypted
                  : code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_ENCRNOTSUPP ? SheetProblem::Unsupported
                                                                              : SheetProblem::Damaged;
        detail = u"%1: %2"_s.arg(name, archive ? QString::fromUtf8(zip_strerror(archive)) : faultDetail);
        return nullptr;
    }
    // The limit applies to each opened member by itself.
    return std::make_unique<ZipMember>(file, limits.inflatedBytes);
}
