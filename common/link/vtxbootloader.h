#pragma once

#include <QObject>
#include <QString>

class USBHIDCommunication;

// A board's bootloader as the firmware upgrader uses it. Results: 0 done, else the operation's
// failure code.
class VTXBootloader : public QObject
{
public:
    VTXBootloader();
    ~VTXBootloader() override;

    // 0 connected, 1 not.
    virtual int openConnection() = 0;
    // 0, or 2 when the transfer failed.
    virtual int eraseFlash(int address, int length) = 0;
    // 0, or 3 when the transfer failed or the bootloader refused the block.
    virtual int programFlash(uchar *data, int address, int length) = 0;
    // Always 0: the board leaves the bootloader and cannot tell how the start went.
    virtual int startApplication() = 0;
    // The largest data block of one program packet.
    virtual int maxBlockSize() = 0;
    // Bytes per flash address step.
    virtual int addressUnit() = 0;
    virtual int closeConnection() = 0;
};

// The boards' PIC USB HID bootloader: product id 0 of the boards' vendor. Every packet is one
// interrupt output report starting at byte 0 (the report-id position), answered by one input
// report; both travel as report commands on the bootloader's own link.
class PicUSBBootloader : public VTXBootloader
{
public:
    PicUSBBootloader();
    ~PicUSBBootloader() override;

    int openConnection() override;
    int eraseFlash(int address, int length) override;
    int programFlash(uchar *data, int address, int length) override;
    int startApplication() override;
    int maxBlockSize() override;
    int addressUnit() override;
    int closeConnection() override;

    USBHIDCommunication *link;
    uchar packet[256];

private:
    // Sends the first `length` bytes of `packet`; the result of the Set.
    int sendPacket(int length);
    // Reads the bootloader's reply; the result of the Get.
    int readReply(QString *reply);
};
