#pragma once

#include "vtxbinding.h"

#include <QList>
#include <QStringList>

class QWidget;

// What a chip plugin's receiver tab brings of its own: the form, the table of register-bound
// controls and the few chip details the shared ReceiverTab code asks for.
struct ReceiverTabDescription
{
    // Builds the chip's Ui_ReceiverTab form on the page (connectSlotsByName included).
    void (*setupUi)(QWidget *page) = nullptr;
    // The bound controls, in binding order.
    QList<VTXBinding> bindings;
    // calibrateRcOscillator_cb's items; they are added after the first calibrationItemsAfter rows.
    QStringList calibrationItems;
    int calibrationItemsAfter = 0;
    // The lowPowerMode_cb index of the on / off mode, the one that uses lowPowerModeOffTime_cb.
    int onOffModeIndex = 2;
};
