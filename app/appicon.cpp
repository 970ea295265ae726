#include "appicon.h"

#include "qm58x_config.h"

#include <QDir>
#include <QGuiApplication>
#include <QStringList>

QIcon applicationIcon()
{
    QIcon icon;
    const QDir resources(QStringLiteral(":/"));
    // Each file is added at its own size, so the window manager picks a drawn size, not a scaled one.
    for (const QString &name : resources.entryList({QStringLiteral("qm58x_*.png")}, QDir::Files))
        icon.addFile(resources.filePath(name));
    return icon;
}

void setApplicationIcon()
{
    QGuiApplication::setWindowIcon(applicationIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral(QM58X_APP_ID));
}
