/*
 * Builds a dialog listing the plugins of one folder. The constructor sets up a one-column tree
 * without a header or selection, lays it out with the shared layout and then fills it. listPlugins
 * tries to load every file of the folder; each file that loads as a plugin becomes a bold top item
 * named after the file, with its info entries as child rows.
 */
#include "plugindialog.h"

#include "plugindialoglayout.h"
#include "pluginhost.h"
#include "vtxplugininterface.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItem>

PluginDialog::PluginDialog(const QString &path, QWidget *parent)
    : QDialog(parent),
      label(new QLabel(this)),
      treeWidget(new QTreeWidget(this)),
      okButton(new QPushButton(tr("OK"), this))
{
    treeWidget->setAlternatingRowColors(false);
    treeWidget->setSelectionMode(QAbstractItemView::NoSelection);
    treeWidget->setColumnCount(1);
    treeWidget->header()->hide();

    layOutPluginDialog(this, label, treeWidget, okButton);

    // Fetched before listPlugins, because addInfoItems puts this icon on every info row.
    infoIcon = style()->standardIcon(QStyle::SP_MessageBoxInformation);

    setWindowTitle(tr("Plugin Information"));
    listPlugins(path);
}

void PluginDialog::listPlugins(const QString &path)
{
    label->setText(tr("The following plugins were found\n(looked in %1):").arg(QDir::toNativeSeparators(path)));

    const QDir dir(path);
    // The host lives only for this scan; libraries it loads stay loaded after it goes.
    PluginHost host(dir);
    const QStringList files = dir.entryList(QDir::Files);
    for (const QString &fileName : files) {
        if (VTXPluginInterface *plugin = host.load(fileName))
            addPluginItem(plugin, fileName);
    }
}

void PluginDialog::addPluginItem(VTXPluginInterface *plugin, const QString &fileName)
{
    QTreeWidgetItem *item = new QTreeWidgetItem(treeWidget);
    item->setText(0, fileName);
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
    item->setExpanded(true);
    addInfoItems(item, plugin->pluginInfo());
}

void PluginDialog::addInfoItems(QTreeWidgetItem *item, const QStringList &entries)
{
    // Taken by value so a trailing "..." can be cut without touching the plugin's list: "Version
    // 1.2..." shows as "Version 1.2".
    for (QString entry : entries) {
        if (entry.endsWith(QLatin1String("...")))
            entry.chop(3);
        QTreeWidgetItem *child = new QTreeWidgetItem(item);
        child->setText(0, entry);
        child->setIcon(0, infoIcon);
    }
}
