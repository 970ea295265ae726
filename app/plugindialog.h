#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class VTXPluginInterface;

// Lists every plugin of a folder that answers the plugin interface, with its info entries. The
// root objects the scan makes stay loaded, never set up.
class PluginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PluginDialog(const QString &path, QWidget *parent = nullptr);

private:
    void listPlugins(const QString &path);
    void addPluginItem(VTXPluginInterface *plugin, const QString &fileName);
    void addInfoItems(QTreeWidgetItem *item, const QStringList &entries);

    QLabel *label;
    QTreeWidget *treeWidget;
    QPushButton *okButton;
    QIcon infoIcon;
};
