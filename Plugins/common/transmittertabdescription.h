#pragma once

class QWidget;

// How a chip plugin's transmitter tab is built: the one transmitter form, with or without the
// choice of the wake-up pattern length.
struct TransmitterTabDescription
{
    // Builds the Ui_TransmitterTab form on the page (connectSlotsByName included).
    void (*setupUi)(QWidget *page) = nullptr;
    // True: the form has correlator16bit_rb and correlator32bit_rb, and the pattern is 16 or 32
    // bit as the board says. False: the 16-bit tab, whose form has neither button; it never
    // sends the pattern length, never refills the pattern boxes and keeps labels 5 to 8 hidden.
    bool patternLengthChoice = true;

    // The QM583 tab, with the "Manchester Pattern Length" group.
    static const TransmitterTabDescription &withPatternLength();
    // The tab of the QM581 and QM582 plugins: the same form without that group, whose place
    // stays empty.
    static const TransmitterTabDescription &sixteenBit();
};
