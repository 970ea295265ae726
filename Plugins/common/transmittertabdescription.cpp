#include "transmittertabdescription.h"

#include "ui_transmittertab.h"

namespace {

void setupFull(QWidget *page)
{
    Ui_TransmitterTab ui; // the widgets belong to the page; the tab finds them by name
    ui.setupUi(page);
}

void setupSixteenBit(QWidget *page)
{
    Ui_TransmitterTab ui;
    ui.setupUi(page);
    // With the group go its buttons, their by-name connection and their place in the focus chain.
    delete ui.groupBox_2;
}

} // namespace

const TransmitterTabDescription &TransmitterTabDescription::withPatternLength()
{
    static const TransmitterTabDescription description{&setupFull, true};
    return description;
}

const TransmitterTabDescription &TransmitterTabDescription::sixteenBit()
{
    static const TransmitterTabDescription description{&setupSixteenBit, false};
    return description;
}
