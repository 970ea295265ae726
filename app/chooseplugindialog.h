#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

// Asks which of several loadable plugins to use. The choice is written only when the dialog is
// closed (OK or the title bar); left by Escape it stays as it was.
class ChoosePluginDialog : public QDialog
{
    Q_OBJECT

public:
    ChoosePluginDialog(const QStringList &candidates, QString &choice, QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *label;
    QComboBox *comboBox;
    QPushButton *okButton;
    QString &choice;
};
