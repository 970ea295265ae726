/*
 * Finds and loads chip plugin libraries in one folder. Loads go through a Qt plugin loader that is
 * never unloaded, and each load records its outcome.
 */
#include "pluginhost.h"

#include "vtxplugininterface.h"
#include "vtxtrace.h"

#include <QPluginLoader>

namespace {

const QLatin1String pluginSuffix(".so");
const QLatin1String choiceName("PluginDialog");

} // namespace

PluginHost::PluginHost(const QDir &folder) : folder(folder), lastState(NothingLoaded)
{
}

QString PluginHost::suffix()
{
    return pluginSuffix;
}

bool PluginHost::isChoiceName(const QString &name)
{
    return name.compare(choiceName, Qt::CaseInsensitive) == 0;
}

bool PluginHost::isFileOf(const QString &name, const QString &file)
{
    // A case-insensitive match on name plus suffix, so "QM583" matches "qm583.SO".
    return (name + pluginSuffix).compare(file, Qt::CaseInsensitive) == 0;
}

QStringList PluginHost::candidates(const QString &name)
{
    QStringList found;
    const QStringList files = folder.entryList(QDir::Files);
    for (const QString &file : files) {
        // The choice name loads every file and traces each load's error text. A plain name stops
        // at the first file that matches.
        if (isChoiceName(name)) {
            const bool plugin = load(file) != nullptr;
            if (globalTrace.maxTraceLevel >= 0)
                globalTrace.trace(0, lastError);
            if (plugin)
                found << file;
        } else if (isFileOf(name, file)) {
            found << file;
            break;
        }
    }
    return found;
}

VTXPluginInterface *PluginHost::load(const QString &file)
{
    // The loader is never unloaded: the library stays until the process ends.
    QPluginLoader loader(folder.absoluteFilePath(file));
    QObject *root = loader.instance();
    // Read after every load, including a successful one, so errorString always describes the
    // latest load.
    lastError = loader.errorString();
    VTXPluginInterface *plugin = qobject_cast<VTXPluginInterface *>(root);
    lastState = !root ? NotLoadable : plugin ? Loaded : Incompatible;
    return plugin;
}

PluginHost::State PluginHost::state() const
{
    return lastState;
}

QString PluginHost::errorString() const
{
    return lastError;
}
