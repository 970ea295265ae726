#include "chooseplugindialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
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
    okButton->setDefault(true);
    connect(okButton, SIGNAL(clicked()), this, SLOT(close()));

    QGridLayout *layout = new QGridLayout(this);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(2, 1);
    layout->addWidget(label, 0, 0, 1, 3);
    layout->addWidget(comboBox, 1, 0, 1, 3);
    layout->addWidget(okButton, 2, 1);
    setTabOrder(comboBox, okButton);
}

void ChoosePluginDialog::closeEvent(QCloseEvent *event)
{
    choice = comboBox->currentText();
    QDialog::closeEvent(event);
}
