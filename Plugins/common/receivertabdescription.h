#pragma once

#include "vtxbinding.h"

#include <QList>
#include <QStringList>

class QWidget;

// What a chip plugin's receiver tab brings of its own: the form, the table of register-bound
// controls and the few chip details the shared ReceiverTab code asks for.
struct ReceiverTabDescription
{
    // The receiver operations of the chip.
    enum class Operations {
        // QM583: the RC oscillator calibrated with the LC antenna or over SPI
        // (calibrateRcOscillator_cb) with its result shown in colour; the 16- or 32-bit pattern
        // of register 0 bit 7 (correlator16bit_rb), read back only in the mode shown; the display-
        // clock box writing register 2; the resonance check (checkResonanceFrequency_cb) measured
        // on every tick, and comError on every tick.
        Full,
        // QM581, QM582: calibration over SPI only, without a result; 16-bit patterns only, read
        // back at every refresh; ticks that do nothing.
        SixteenBitOnly,
    };

    // Builds the chip's Ui_ReceiverTab form on the page (connectSlotsByName included).
    void (*setupUi)(QWidget *page) = nullptr;
    // setupUi for a form class that uic generated: the widgets belong to the page, the tab finds
    // them by name.
    template <class Form> static void buildForm(QWidget *page)
    {
        Form ui;
        ui.setupUi(page);
    }
    // The bound controls, in binding order.
    QList<VTXBinding> bindings;
    Operations operations = Operations::Full;
    // Full: calibrateRcOscillator_cb's items; they are added after the first
    // calibrationItemsAfter rows.
    QStringList calibrationItems;
    int calibrationItemsAfter = 0;
    // The lowPowerMode_cb index of the on / off mode, the one that uses lowPowerModeOffTime_cb.
    int onOffModeIndex = 2;
    // Register 0 bits that "Preset Default" clears after its command; 0 for none.
    unsigned char presetClearsMode = 0;
};
