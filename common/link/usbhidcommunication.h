#pragma once

#include "vtxcommunication.h"

#include <cstdint>

class CHIDDevice;

// How a USBHIDCommunication finds its board and frames its register reports.
struct HidConnectionProperties
{
    enum TransferMode { ControlTransfer = 0, InterruptTransfer = 1 };

    int productId;
    int vendorId;
    uchar inputReportId;
    uchar outputReportId;
    uchar readCommand;
    uchar writeCommand;
    int transferMode;
};

// The boards' USB vendor id, a setting of the build.
extern const int BoardVendorId;

// A board, or its bootloader, reached as a USB HID device.
class USBHIDCommunication : public VTXCommunication
{
    Q_OBJECT

public:
    // The main program's: product id 0xC446 and the default properties.
    USBHIDCommunication();
    // The plugins': product id 0xC400 | the low byte of productId.
    explicit USBHIDCommunication(int productId);
    ~USBHIDCommunication() override;

    void setConnectionProperties(const HidConnectionProperties *properties) override;
    void getConnectionProperties(HidConnectionProperties *properties) override;

    int readByte(uchar reg, uchar *value) override;
    int writeByte(uchar reg, uchar value) override;
    int transferReport(QString command, QString *answer) override;
    int openDevice() override;
    void closeDevice() override;

    CHIDDevice *device;
    uchar deviceId;
    HidConnectionProperties properties;
    int inputLength;
    int outputLength;
    int featureLength;
    int inputBufferCount;

private:
    int sendReport(uchar *buffer);
    void drainAnswers();
    uint8_t readAnswer(uchar *buffer);

    // Requests on the interrupt pipe whose answers did not come within the read time-out. The
    // board answers in order, so theirs come ahead of the next request's: an answer that comes
    // after its read gave up must not be taken for the answer to the next request.
    int unansweredRequests = 0;
    // An answer may still come for a request whose read took another report on doubt.
    bool strayAnswerPossible = false;
};

// Sets comm up for a board as the chip plugins talk to it: these ids, unnumbered reports on the
// interrupt pipes, the other properties as they were.
void configureBoardConnection(USBHIDCommunication *comm, quint16 vendorId, quint16 productId);
