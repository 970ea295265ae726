// The exported functions: each builds its 64-byte request, sends it and, for most, reads and
// checks the reply. Process-wide state, without a lock: callers serialise.
#include "linkport.h"

#include "bridgelink.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t PacketSize = 64;
constexpr size_t ChunkSize = 58; // data bytes after the 6-byte header
constexpr size_t HeaderSize = 6;

uint8_t deviceAddress = 0;
int32_t interfaceSelector = 0;
// Null while no board is open. A plain pointer: the unload runs after static objects are gone.
linkport::BridgeLink *device = nullptr;
// Replies carry no sequence number: after a read that failed, came short or had a wrong echo, or
// a block cut off early, replies still owed may come and wait on the pipe. The next request
// first takes whatever waits there, so it never reads another request's reply as its own.
bool outOfStep = false;
// More waiting than any call leaves (a block of 255 bytes is five replies) means the board
// keeps sending.
constexpr int MaxWaitingReplies = 64;

// Which selectors each register function accepts, one bit per selector value.
constexpr unsigned WriteByteSelectors = 1u << 0 | 1u << 1 | 1u << 4 | 1u << 5 | 1u << 6;
constexpr unsigned ReadByteSelectors = 1u << 0 | 1u << 1 | 1u << 4 | 1u << 5;
constexpr unsigned BlockWriteSelectors = 1u << 0 | 1u << 3 | 1u << 4 | 1u << 5 | 1u << 6;
constexpr unsigned BlockReadSelectors = 1u << 0 | 1u << 3 | 1u << 4 | 1u << 5;

bool accepted(unsigned selectors)
{
    return interfaceSelector >= 0 && interfaceSelector <= 6 && (selectors >> interfaceSelector) & 1u;
}

// The register command of the selector; only called for an accepted one.
uint8_t registerCommand()
{
    static constexpr uint8_t commands[7] = {0x02, 0xC3, 0x00, 0x0D, 0x0F, 0xC4, 0xC6};
    return commands[interfaceSelector];
}

struct Packet
{
    uint8_t bytes[PacketSize] = {};
};

// The header of the register and block commands.
Packet registerRequest(uint8_t command, uint8_t direction, uint8_t reg, uint8_t count)
{
    Packet p;
    p.bytes[0] = command;
    p.bytes[2] = deviceAddress;
    p.bytes[3] = direction;
    p.bytes[4] = reg;
    p.bytes[5] = count;
    return p;
}

// Empties the reply pipe once the link is out of step; false when it does not empty.
bool backInStep()
{
    if (!outOfStep)
        return true;
    for (int i = 0; i < MaxWaitingReplies; ++i) {
        Packet stale;
        size_t received = 0;
        if (!device->readWaiting(stale.bytes, PacketSize, &received)) {
            outOfStep = false;
            return true;
        }
    }
    return false;
}

int bulkWrite(const uint8_t *buffer, size_t length)
{
    if (!buffer)
        return LINKPORT_BAD_BUFFER;
    if (!device)
        return LINKPORT_NOT_CONNECTED;
    if (!backInStep())
        return LINKPORT_WRITE_FAILED;
    return device->write(buffer, length) ? LINKPORT_OK : LINKPORT_WRITE_FAILED;
}

int bulkRead(uint8_t *buffer, size_t *received)
{
    if (!buffer)
        return LINKPORT_BAD_BUFFER;
    if (!device)
        return LINKPORT_NOT_CONNECTED;
    *received = 0;
    if (device->read(buffer, PacketSize, received))
        return LINKPORT_OK;
    outOfStep = true;
    return LINKPORT_READ_FAILED;
}

// A reply too short for what the caller takes from it is as good as none: the bytes it lacks
// would still be the request's.
int checkReply(const Packet &reply, size_t received, size_t needed, uint8_t command)
{
    const int r = received < needed ? LINKPORT_READ_FAILED
                  : reply.bytes[0] == command ? LINKPORT_OK
                                              : LINKPORT_WRONG_ECHO;
    if (r != LINKPORT_OK)
        outOfStep = true;
    return r;
}

// Sends the request and reads its reply into the same packet; the reply must hold needed bytes
// and echo the command.
int exchange(Packet &p, size_t needed)
{
    const uint8_t command = p.bytes[0];
    if (int r = bulkWrite(p.bytes, PacketSize))
        return r;
    size_t received = 0;
    if (int r = bulkRead(p.bytes, &received))
        return r;
    return checkReply(p, received, needed, command);
}

// The request header again in every packet, each with the next chunk of at most 58 bytes; one
// packet with no data for a length of 0.
int sendChunks(const Packet &header, const unsigned char *data, unsigned length)
{
    unsigned done = 0;
    do {
        const unsigned chunk = std::min<unsigned>(length - done, ChunkSize);
        Packet p = header;
        if (chunk)
            std::memcpy(p.bytes + HeaderSize, data + done, chunk);
        done += chunk;
        if (int r = bulkWrite(p.bytes, PacketSize))
            return r;
    } while (done < length);
    return LINKPORT_OK;
}

// One reply per chunk of at most 58 bytes, each checked and copied as it arrives; one reply for
// a length of 0.
int readChunks(uint8_t command, unsigned char *data, unsigned length)
{
    unsigned done = 0;
    do {
        const unsigned chunk = std::min<unsigned>(length - done, ChunkSize);
        Packet p;
        size_t received = 0;
        if (int r = bulkRead(p.bytes, &received))
            return r;
        if (int r = checkReply(p, received, chunk ? HeaderSize + chunk : 1, command))
            return r;
        if (chunk)
            std::memcpy(data + done, p.bytes + HeaderSize, chunk);
        done += chunk;
    } while (done < length);
    return LINKPORT_OK;
}

// The firmware and debug texts: from reply byte 2 up to its zero byte, at most 62 characters.
int readText(uint8_t command, unsigned char *text)
{
    Packet p;
    p.bytes[0] = command;
    if (int r = bulkWrite(p.bytes, PacketSize))
        return r;
    size_t received = 0;
    if (int r = bulkRead(p.bytes, &received))
        return r;
    const uint8_t *begin = p.bytes + 2;
    const uint8_t *packetEnd = p.bytes + PacketSize;
    const uint8_t *end = std::find(begin, packetEnd, uint8_t(0));
    // The text must have arrived whole: to its zero byte, or to the end of a full packet.
    const size_t needed = end == packetEnd ? PacketSize : size_t(end - p.bytes) + 1;
    if (int r = checkReply(p, received, needed, command))
        return r;
    std::copy(begin, end, text);
    text[end - begin] = 0;
    return LINKPORT_OK;
}

Packet portRequest(uint8_t operation, Port port, uint8_t mask)
{
    Packet p;
    p.bytes[0] = 0x06;
    p.bytes[2] = operation;
    p.bytes[3] = uint8_t(port);
    p.bytes[4] = mask;
    return p;
}

// The single-wire writes: the address high byte first, the chunks as a block write's.
int swiWrite(uint8_t command, unsigned char length, unsigned char *data, int address)
{
    Packet header;
    header.bytes[0] = command;
    header.bytes[2] = uint8_t(unsigned(address) >> 8);
    header.bytes[4] = uint8_t(address);
    header.bytes[5] = length;
    return sendChunks(header, data, length);
}

} // namespace

extern "C" {

int VTXlinkportnect(void)
{
    VTXusbDisconnect();
    device = linkport::openBridge().release();
    return device ? LINKPORT_OK : LINKPORT_OPEN_FAILED;
}

int VTXusbDisconnect(void)
{
    delete device;
    device = nullptr;
    return LINKPORT_OK;
}

bool VTXusbIsConnected(void)
{
    Packet p;
    p.bytes[0] = 0x01;
    return exchange(p, 1) == LINKPORT_OK;
}

int VTXusbFirmwareID(unsigned char *text)
{
    return readText(0x04, text);
}

int VTXusbDebugMsg(unsigned char *text)
{
    return readText(0x05, text);
}

int VTXsetI2CDevAddr(unsigned char address)
{
    deviceAddress = address;
    return LINKPORT_OK;
}

int VTXsetInterface(Interface interface)
{
    interfaceSelector = int32_t(interface);
    return LINKPORT_OK;
}

int VTXwriteByte(unsigned char reg, unsigned char value)
{
    if (!accepted(WriteByteSelectors))
        return LINKPORT_OK;
    Packet p = registerRequest(registerCommand(), 0, reg, 1);
    p.bytes[6] = value;
    return exchange(p, 1);
}

int VTXreadByte(unsigned char reg, unsigned char *value)
{
    if (!accepted(ReadByteSelectors))
        return LINKPORT_OK;
    Packet p = registerRequest(registerCommand(), 1, reg, 1);
    if (int r = exchange(p, 7))
        return r;
    *value = p.bytes[6];
    return LINKPORT_OK;
}

int VTXblkWrite(unsigned char reg, unsigned char *data, unsigned char length)
{
    if (!accepted(BlockWriteSelectors))
        return LINKPORT_OK;
    const uint8_t command = registerCommand();
    if (int r = sendChunks(registerRequest(command, 0, reg, length), data, length))
        return r;
    Packet p;
    size_t received = 0;
    if (int r = bulkRead(p.bytes, &received))
        return r;
    return checkReply(p, received, 1, command);
}

int VTXblkRead(unsigned char reg, unsigned char *data, unsigned char length)
{
    if (!accepted(BlockReadSelectors))
        return LINKPORT_OK;
    const uint8_t command = registerCommand();
    const Packet p = registerRequest(command, 1, reg, length);
    if (int r = bulkWrite(p.bytes, PacketSize))
        return r;
    return readChunks(command, data, length);
}

int VTXreadADC(unsigned char channel, unsigned int *value)
{
    Packet p;
    p.bytes[0] = 0x03;
    p.bytes[2] = channel;
    if (int r = exchange(p, 5))
        return r;
    *value = (unsigned(p.bytes[3]) << 8 | p.bytes[4]) >> 6;
    return LINKPORT_OK;
}

int VTXreadPort(unsigned char *value, Port port, unsigned char mask)
{
    Packet p = portRequest(1, port, mask);
    if (int r = exchange(p, 6))
        return r;
    *value = p.bytes[5];
    return LINKPORT_OK;
}

int VTXwritePort(unsigned char value, Port port, unsigned char mask)
{
    Packet p = portRequest(0, port, mask);
    p.bytes[5] = value;
    return exchange(p, 1);
}

int VTXsetPortAsInput(Port port, unsigned char mask)
{
    Packet p = portRequest(2, port, mask);
    return exchange(p, 1);
}

int VTXsetPortAsOutput(Port port, unsigned char mask)
{
    Packet p = portRequest(3, port, mask);
    return exchange(p, 1);
}

int VTXgetPortDirection(Port port, unsigned char *direction)
{
    Packet p = portRequest(4, port, 0);
    if (int r = exchange(p, 6))
        return r;
    *direction = p.bytes[5];
    return LINKPORT_OK;
}

int VTX_SWI_Write_EN1(unsigned char length, unsigned char *data, int address)
{
    return swiWrite(0xC0, length, data, address);
}

int VTX_SWI_Write_EN2(unsigned char length, unsigned char *data, int address)
{
    return swiWrite(0xC1, length, data, address);
}

int VTX_SWI_Write_Address(unsigned char a, unsigned char b, unsigned char c, unsigned char d)
{
    Packet p;
    p.bytes[0] = 0xC5;
    p.bytes[2] = a;
    p.bytes[3] = b;
    p.bytes[4] = d; // the board takes the last two in this order
    p.bytes[5] = c;
    return bulkWrite(p.bytes, PacketSize);
}

int VTX_SWI_FLASH(int n)
{
    Packet p;
    p.bytes[0] = 0xC2;
    p.bytes[4] = uint8_t(unsigned(n) >> 8);
    p.bytes[5] = uint8_t(n);
    return bulkWrite(p.bytes, PacketSize);
}

int VTXFusePPTrim(unsigned char a, unsigned char b)
{
    Packet p;
    p.bytes[0] = 0x0E;
    p.bytes[4] = a;
    p.bytes[5] = b;
    return exchange(p, 1);
}

int VTXReadSRAM(unsigned char a, unsigned char b, unsigned char *data, unsigned char length)
{
    Packet p;
    p.bytes[0] = 0xCC;
    p.bytes[2] = deviceAddress;
    p.bytes[3] = b;
    p.bytes[4] = a;
    p.bytes[5] = length;
    if (int r = bulkWrite(p.bytes, PacketSize))
        return r;
    return readChunks(0xCC, data, length);
}

int VTXsendPacket(unsigned char *reply, int replyLength, unsigned char *request, int requestLength)
{
    // Both buffers are checked before anything is sent: a request whose reply could not be
    // taken would leave that reply on the pipe for the next call.
    if (requestLength < 0 || requestLength > int(PacketSize) || replyLength != int(PacketSize) || !reply
        || (requestLength > 0 && !request))
        return LINKPORT_BAD_BUFFER;
    if (requestLength > 0)
        if (int r = bulkWrite(request, size_t(requestLength)))
            return r;
    size_t received = 0;
    return bulkRead(reply, &received);
}

} // extern "C"

// Loading the library opens the board, if it is there; a load never fails. Unloading closes it.
__attribute__((constructor)) static void linkportLoad()
{
    VTXlinkportnect();
}

__attribute__((destructor)) static void linkportUnload()
{
    VTXusbDisconnect();
    linkport::releaseBridges();
}
