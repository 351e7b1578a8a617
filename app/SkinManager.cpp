/*
 * Lists the skin resources sorted by name, which settles the fallback choice, and reads one as
 * UTF-8. A skin that cannot be opened gives an empty string, just as an empty sheet would.
 */
#include "app/SkinManager.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {
const QString SkinDirectory = u":/skins"_s;
}

QStringList SkinManager::builtInSkins() const
{
    return QDir(SkinDirectory).entryList(QDir::Files, QDir::Name);
}

std::optional<QString> SkinManager::chosenSkin() const
{
    const QStringList skins = builtInSkins();
    if (skins.isEmpty())
        return std::nullopt;
    return skins.contains(SkinName) ? SkinName : skins.first();
}

QString SkinManager::styleSheet(const QString& skin) const
{
    QFile file(SkinDirectory + u'/' + skin);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
