#pragma once

#include "receivertabdescription.h"
#include "vtxbinding.h"

// The binding of a receiver form's control whose register field is the same on every chip whose
// form has it; the chips' binding tables take their shared rows from here and add their own.
// An object name without a shared field is a programming error.
VTXBinding receiverField(const char *objectName);

// The rows that the 16-bit receiver forms (QM581, QM582) bind alike and in the same order after
// their own low-power mode rows: lowPowerModeOffTime_cb to artificialWakeup_cb.
QList<VTXBinding> sixteenBitReceiverFields();

// A receiver tab with the 16-bit operations (QM581, QM582): the chip's form, its own rows bound
// before sixteenBitReceiverFields(), the lowPowerMode_cb index of its on / off mode and the
// register 0 bits its preset clears (0: none).
ReceiverTabDescription sixteenBitReceiverTab(void (*setupUi)(QWidget *page), const QList<VTXBinding> &ownRows,
                                             int onOffModeIndex, unsigned char presetClearsMode);
