#pragma once

#include "ui_vtxaboutdialog.h"

#include <QDialog>
#include <QString>

// The about box of the main window. The window writes the application name, product version and
// plugin version labels of the form directly.
class VTXAboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit VTXAboutDialog(QWidget *parent = nullptr);

    // The revisions and tags of the repositories this program was built from, as rich text.
    static QString buildInfoText();

    Ui_VTXAboutDialog ui;

private slots:
    // Copies the build information to the clipboard as plain text and shows it.
    void on_btShowDetailInfo_clicked();
};
