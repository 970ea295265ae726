#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

class VTXPluginInterface;

// The chip plugin files of the host's plugins folder: which of them can serve a device list
// entry, the load of one, and what became of the last load. Libraries are never unloaded; a root
// object belongs to whoever took it from load.
class PluginHost
{
public:
    enum State {
        NothingLoaded, // no load yet
        Loaded,        // the root object answers the plugin interface
        NotLoadable,   // no root object: no such file, not a library, or not a Qt plugin
        Incompatible,  // a Qt plugin of another interface
    };

    // Works in folder, the caller's, which outlives the host; a change of it counts at once.
    explicit PluginHost(const QDir &folder);

    // The platform's file name ending of plugin libraries.
    static QString suffix();
    // The device list's name for "let the user choose", in any case.
    static bool isChoiceName(const QString &name);
    // Whether file is the library of a device list name: the name and the suffix, in any case.
    static bool isFileOf(const QString &name, const QString &file);

    // The files that can serve an entry of this name, as the folder spells them, in its order:
    // for the choice name every file that loads as a plugin (the root objects stay, never set
    // up, and each load's error text is traced at level 0), otherwise the file of the name, if
    // any. Only names from the folder's own listing are given, never paths.
    QStringList candidates(const QString &name);

    // Loads file of the folder and casts its root object by the interface identifier: the
    // plugin, or null when state() is not Loaded.
    VTXPluginInterface *load(const QString &file);
    State state() const;
    // The plugin loader's error text of the last load.
    QString errorString() const;

private:
    const QDir &folder;
    State lastState;
    QString lastError;
};
