#include "roll/SheetPlugin.h"

#include "roll/SheetReader.h"
#include "roll/WorkbookReading.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

struct LoadedPlugin {
    const SheetReader* reader = nullptr;
    QString failure;
};

const LoadedPlugin& loadedPlugin()
{
    static LoadedPlugin plugin;
    // Its destructor leaves the plugin loaded: the reader stays in use until the program ends.
    static QPluginLoader loader;
    static std::once_flag once;
    std::call_once(once, [] {
        const QString path = sheetPluginPath(QCoreApplication::applicationDirPath());
        loader.setFileName(path);
        QObject* instance = loader.instance();
        plugin.reader = qobject_cast<SheetReader*>(instance);
        if (!plugin.reader)
            plugin.failure = instance ? u"%1 is not the spreadsheet readers' plugin"_s.arg(path) : loader.errorString();
    });
    return plugin;
}

} // namespace

QString sheetPluginPath(const QString& programDirectory)
{
    const QString name = u"rollcall_sheets.so"_s;
    if (QDir::cleanPath(programDirectory) == QDir::cleanPath(QStringLiteral(ROLLCALL_INSTALLED_BINDIR)))
        return QStringLiteral(ROLLCALL_INSTALLED_PLUGINDIR "/") + name;
    return QDir::cleanPath(programDirectory + u"/../plugins/"_s + name);
}

WorkbookRead readWorkbook(const QByteArray& content, const QByteArray& path, const QString& kind)
{
    const LoadedPlugin& plugin = loadedPlugin();
    if (!plugin.reader)
        throw SheetReaderMissing{plugin.failure};
    return plugin.reader->read(content, path, kind, SheetLimits{});
}
