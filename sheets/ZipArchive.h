#pragma once

#include "roll/SheetTable.h"

#include <QByteArray>
#include <QIODevice>

#include <memory>

struct zip;
struct zip_file;

// An archive member as a device that inflates as it is read, and fails as soon as
// more comes out than the limit allows, whatever the archive declares.
class ZipMember : public QIODevice {
public:
    ZipMember(zip_file* file, qint64 limit);
    ~ZipMember() override;

    bool isSequential() const override { return true; }
    // What stopped the reading, if the device did: TooLarge, Damaged, or None.
    SheetProblem problem() const { return fault; }
    QString detail() const { return faultDetail; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file* file;
    qint64 limit;
    qint64 taken = 0;
    SheetProblem fault = SheetProblem::None;
    QString faultDetail;
};

// A zip archive read from bytes in memory (libzip).
class ZipArchive {
public:
    // Opens `content`; problem() says why not.
    explicit ZipArchive(const QByteArray& content);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    SheetProblem problem() const { return fault; }
    QString detail() const { return faultDetail; }

    bool contains(const QString& name) const;
    // The member open for reading, or null with `problem` and `detail` set.
    std::unique_ptr<ZipMember> open(const QString& name, const SheetLimits& limits, SheetProblem& problem,
                                    QString& detail) const;

private:
    QByteArray bytes; // libzip reads these in place
    zip* archive = nullptr;
    SheetProblem fault = SheetProblem::None;
    QString faultDetail;
};
