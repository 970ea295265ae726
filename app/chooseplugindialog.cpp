/*
 * Lists the candidate plugins in a combo box and, when the dialog closes, copies the selected text
 * into the caller's string. The dialog holds that string by reference, so the string must outlive
 * it.
 */
#include "chooseplugindialog.h"

#include "plugindialoglayout.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

ChoosePluginDialog::ChoosePluginDialog(const QStringList &candidates, QString &choice, QWidget *parent)
    : QDialog(parent),
      label(new QLabel(tr("Which VTX chip would you like to use?"), this)),
      comboBox(new QComboBox(this)),
      okButton(new QPushButton(tr("OK"), this)),
      choice(choice)
{
    setWindowTitle(tr("Choose Plugin"));
    comboBox->addItems(candidates);
    layOutPluginDialog(this, label, comboBox, okButton);
}

void ChoosePluginDialog::closeEvent(QCloseEvent *event)
{
    choice = comboBox->currentText();
    QDialog::closeEvent(event);
}
