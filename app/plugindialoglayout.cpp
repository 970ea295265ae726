/*
 * Puts a plugin dialog's label, content and OK button into a three-column grid.
 */
#include "plugindialoglayout.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

void layOutPluginDialog(QDialog *dialog, QLabel *label, QWidget *content, QPushButton *okButton)
{
    okButton->setDefault(true);
    // OK closes the dialog instead of accepting it.
    QObject::connect(okButton, SIGNAL(clicked()), dialog, SLOT(close()));

    QGridLayout *layout = new QGridLayout(dialog);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(2, 1);
    layout->addWidget(label, 0, 0, 1, 3);
    layout->addWidget(content, 1, 0, 1, 3);
    layout->addWidget(okButton, 2, 1);
    QWidget::setTabOrder(content, okButton);
}
