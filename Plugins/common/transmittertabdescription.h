#pragma once

class QWidget;

// What a chip plugin's transmitter tab brings of its own: its form, and whether that form lets
// the user choose the wake-up pattern length.
struct TransmitterTabDescription
{
    // Builds the chip's Ui_TransmitterTab form on the page (connectSlotsByName included).
    void (*setupUi)(QWidget *page) = nullptr;
    // True: the form has correlator16bit_rb and correlator32bit_rb, and the pattern is 16 or 32
    // bit as the board says. False: the 16-bit tab, whose form has neither button; it never
    // sends the pattern length, never refills the pattern boxes and keeps labels 5 to 8 hidden.
    bool patternLengthChoice = true;

    // The description of a form class that uic generated.
    template <class Form> static TransmitterTabDescription of(bool patternLengthChoice)
    {
        TransmitterTabDescription d;
        d.setupUi = [](QWidget *page) {
            Form ui; // the widgets belong to the page; the tab finds them by name
            ui.setupUi(page);
        };
        d.patternLengthChoice = patternLengthChoice;
        return d;
    }
};
