#pragma once

#include <QByteArray>

// OLE compound files (the container of .xls, and of a password-protected .xlsx),
// told apart only by their magic and their directory's stream names.
namespace ole {

bool isCompoundFile(const QByteArray& content);
// Whether a directory entry names the EncryptionInfo stream of an encrypted package.
bool hasEncryptionInfo(const QByteArray& content);

} // namespace ole
