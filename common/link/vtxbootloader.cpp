#include "vtxbootloader.h"

#include "usbhidcommunication.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uchar PacketMark = 0x55;
constexpr uchar CmdProgram = 0x01;
constexpr uchar CmdStart = 0x02;
constexpr uchar CmdErase = 0x03;
constexpr int ProgramHeader = 7;

void putLe32(uchar *at, int value)
{
    const quint32 v = quint32(value);
    at[0] = uchar(v);
    at[1] = uchar(v >> 8);
    at[2] = uchar(v >> 16);
    at[3] = uchar(v >> 24);
}

} // namespace

VTXBootloader::VTXBootloader() = default;
VTXBootloader::~VTXBootloader() = default;

PicUSBBootloader::PicUSBBootloader()
    : link(new USBHIDCommunication), packet{}
{
    HidConnectionProperties p;
    link->getConnectionProperties(&p);
    p.productId = 0;
    p.vendorId = BoardVendorId;
    p.inputReportId = 0x81;
    p.outputReportId = 0x91;
    p.transferMode = HidConnectionProperties::InterruptTransfer;
    link->setConnectionProperties(&p);
}

PicUSBBootloader::~PicUSBBootloader()
{
    delete link;
}

int PicUSBBootloader::openConnection()
{
    return link->connectDevice() == 0 ? 0 : 1;
}

int PicUSBBootloader::closeConnection()
{
    link->disconnectDevice();
    return 0;
}

int PicUSBBootloader::maxBlockSize()
{
    return 56;
}

int PicUSBBootloader::addressUnit()
{
    return 2;
}

int PicUSBBootloader::sendPacket(int length)
{
    static const char digits[] = "0123456789abcdef";
    QString text = QStringLiteral("SetOutputReport_Interrupt(");
    for (int i = 0; i < length; ++i) {
        text += QLatin1Char(digits[packet[i] >> 4]);
        text += QLatin1Char(digits[packet[i] & 0x0F]);
    }
    text += QLatin1Char(')');
    QString unused;
    return link->sendCommand(text, &unused);
}

int PicUSBBootloader::readReply(QString *reply)
{
    return link->sendCommand(QStringLiteral("GetInputReport_Interrupt()"), reply);
}

int PicUSBBootloader::eraseFlash(int address, int length)
{
    packet[0] = PacketMark;
    packet[1] = CmdErase;
    putLe32(packet + 2, address);
    putLe32(packet + 6, length);
    QString reply;
    // The reply only says the packet was taken; its content is not looked at.
    if (sendPacket(10) != 0 || readReply(&reply) != 0)
        return 2;
    return 0;
}

int PicUSBBootloader::programFlash(uchar *data, int address, int length)
{
    packet[0] = PacketMark;
    packet[1] = CmdProgram;
    putLe32(packet + 2, address);
    packet[6] = uchar(length);
    // Never more than the packet holds, nothing for a negative length.
    const int copied = data ? std::clamp(length, 0, int(sizeof packet) - ProgramHeader) : 0;
    if (copied > 0)
        std::memcpy(packet + ProgramHeader, data, size_t(copied));
    QString reply;
    if (sendPacket(ProgramHeader + copied) != 0 || readReply(&reply) != 0)
        return 3;
    // Byte 2 of the reply is the bootloader's status: "ff" refuses the block (outside the
    // flash), which was then not written.
    if (reply.mid(4, 2).compare(QLatin1String("ff"), Qt::CaseInsensitive) == 0)
        return 3;
    return 0;
}

int PicUSBBootloader::startApplication()
{
    packet[0] = PacketMark;
    packet[1] = CmdStart;
    if (sendPacket(2) != 0)
        return 0;
    // The board is on its way out; whatever comes back does not change the outcome.
    QString reply;
    readReply(&reply);
    return 0;
}
