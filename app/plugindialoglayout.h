#pragma once

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

// The layout both plugin dialogs share: the label and below it the content, each across three
// columns, and under them the OK button in the middle column, between two stretching ones. OK is
// the default button and closes the dialog; Tab goes from the content to OK.
void layOutPluginDialog(QDialog *dialog, QLabel *label, QWidget *content, QPushButton *okButton);
