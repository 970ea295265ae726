/*
 * Simulates the bridge board behind a BridgeLink, so tests can run the link code without hardware.
 * A SimLink from open() sends each write to hostWrite. hostWrite logs the request, zero-pads it to
 * 64 bytes and lets handleRequest queue zero or more 64-byte replies. Each read pops one reply
 * through hostRead, where the set faults can drop, delay, shorten or corrupt it. One mutex guards
 * all state, so test setters and link calls can come from different threads; the private handlers
 * run with that mutex already held.
 */
#include "simbridge.h"

#include <algorithm>
#include <cstring>

namespace linkport {

namespace {

// Payload bytes per packet after the 6-byte header of register and SRAM commands: 6 + 58 fills the
// 64-byte packet exactly.
constexpr size_t ChunkSize = 58;

} // namespace

// The link an open of the simulated board gives; closing it closes the board.
class SimLink : public BridgeLink
{
public:
    explicit SimLink(SimBridge &board) : board_(board) {}
    // Ends the board's open state, so the next open() can succeed again.
    ~SimLink() override { board_.close(); }
    SimLink(const SimLink &) = delete;
    SimLink &operator=(const SimLink &) = delete;

    bool write(const uint8_t *data, size_t length) override { return board_.hostWrite(data, length); }
    bool read(uint8_t *buffer, size_t length, size_t *received) override
    {
        return board_.hostRead(buffer, length, received);
    }
    // Every reply the board has made is already on the pipe.
    bool readWaiting(uint8_t *buffer, size_t length, size_t *received) override
    {
        return board_.hostRead(buffer, length, received);
    }

private:
    // A reference, so the board has to outlive every link it hands out.
    SimBridge &board_;
};

namespace {

// Not a static object: the library's unload closes the board after those are gone.
SimBridge *theBoard = nullptr;

} // namespace

SimBridge &SimBridge::instance()
{
    // Made on the first call; after release() the next call makes a fresh board.
    if (!theBoard)
        theBoard = new SimBridge;
    return *theBoard;
}

void SimBridge::release()
{
    delete theBoard;
    theBoard = nullptr;
}

SimBridge::SimBridge()
{
    // The member initialisers leave the texts, ADC readings and SRAM empty; reset fills them with
    // their defaults.
    reset();
}

void SimBridge::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // open_ is not touched, so a link opened before the reset keeps working.
    plugged_ = true;
    faults_ = SimBridgeFaults();
    writes_ = reads_ = lateReads_ = 0;
    log_.clear();
    replies_.clear();
    for (auto &file : registers_)
        file.fill(0);
    blockWrite_ = BlockWrite();
    portOut_.fill(0);
    portDir_.fill(0);
    portIn_.fill(0);
    for (size_t channel = 0; channel < adc_.size(); ++channel)
        adc_[channel] = uint16_t((0x200 + channel) << 6);
    firmwareText_ = "EZ-USB bridge board (simulated) 1.0";
    debugText_ = "no message";
    // Every 16-bit address has a byte behind it, so a uint16_t index always falls inside.
    sram_.assign(0x10000, 0);
}

void SimBridge::setPlugged(bool plugged)
{
    std::lock_guard<std::mutex> lock(mutex_);
    plugged_ = plugged;
}

bool SimBridge::isOpen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

SimBridgeFaults SimBridge::faults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

void SimBridge::setFaults(const SimBridgeFaults &faults)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = faults;
    // The counters restart with each new fault set, so passWrites and passReads count from this
    // call.
    writes_ = reads_ = lateReads_ = 0;
}

std::vector<SimPacket> SimBridge::log() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

void SimBridge::clearLog()
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

uint8_t SimBridge::reg(uint8_t command, uint8_t address) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Any command byte indexes a file here, but only the six register commands reach the files
    // over the link.
    return registers_[command][address];
}

void SimBridge::setReg(uint8_t command, uint8_t address, uint8_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    registers_[command][address] = value;
}

uint8_t SimBridge::portOutputs(uint8_t port) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return portOut_[port];
}

uint8_t SimBridge::portDirection(uint8_t port) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return portDir_[port];
}

void SimBridge::setPortInputs(uint8_t port, uint8_t levels)
{
    std::lock_guard<std::mutex> lock(mutex_);
    portIn_[port] = levels;
}

void SimBridge::setAdcReading(uint8_t channel, uint16_t reading)
{
    std::lock_guard<std::mutex> lock(mutex_);
    adc_[channel] = reading;
}

void SimBridge::setFirmwareText(const std::string &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    firmwareText_ = text;
}

void SimBridge::setDebugText(const std::string &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    debugText_ = text;
}

uint8_t SimBridge::sram(uint16_t address) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sram_[address];
}

void SimBridge::setSram(uint16_t address, uint8_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sram_[address] = value;
}

std::unique_ptr<BridgeLink> SimBridge::open()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // One link at a time: a second open while the first link lives returns null.
    if (!plugged_ || open_)
        return nullptr;
    open_ = true;
    // The pipe resets of the open leave nothing of an earlier exchange to read.
    replies_.clear();
    // An unfinished block write is dropped, so the next write packet starts a new block.
    blockWrite_ = BlockWrite();
    logEvent(SimPacket::Open, nullptr, 0);
    return std::make_unique<SimLink>(*this);
}

void SimBridge::close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    logEvent(SimPacket::Close, nullptr, 0);
}

bool SimBridge::hostWrite(const uint8_t *data, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A request longer than a packet is refused; shorter ones are accepted.
    if (!plugged_ || !open_ || length > PacketSize)
        return false;
    // With passWrites 2, the first two writes pass. Every later write then fails without being
    // counted or logged, until setFaults is called again.
    if (faults_.failWrite && writes_ >= faults_.passWrites)
        return false;
    ++writes_;
    logEvent(SimPacket::Request, data, length);
    // The zero padding lets the handlers read any of the 64 bytes, whatever length was sent.
    uint8_t request[PacketSize] = {};
    std::memcpy(request, data, length);
    handleRequest(request);
    return true;
}

bool SimBridge::hostRead(uint8_t *buffer, size_t length, size_t *received)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing to read is a transfer that never completes: the driver gives up after its time-out.
    if (!plugged_ || !open_ || replies_.empty())
        return false;
    // Late reads come first. With passReads 1 and lateReads 2, read 1 delivers. Reads 2 and 3 fail
    // but leave the reply queued, and read 4 takes it.
    if (reads_ >= faults_.passReads && lateReads_ < faults_.lateReads) {
        ++lateReads_;
        ++reads_;
        return false;
    }
    // The reply leaves the queue before the faults apply, so a reply lost to failRead is gone for
    // good.
    std::vector<uint8_t> r = std::move(replies_.front());
    replies_.pop_front();
    // Every read from reads_ == passReads on is faulty; the late reads above advance reads_ too.
    const bool faulty = reads_++ >= faults_.passReads;
    if (faulty && faults_.failRead)
        return false;
    if (faulty && faults_.wrongEcho)
        r[0] = uint8_t(~r[0]);
    // A shortReply of 3 keeps the first three of the 64 bytes; the caller's length then caps the
    // copy.
    if (faulty && faults_.shortReply >= 0)
        r.resize(std::min(r.size(), size_t(faults_.shortReply)));
    const size_t n = std::min(r.size(), length);
    std::copy_n(r.begin(), n, buffer);
    *received = n;
    // The log records what the caller got, not the full queued reply.
    logEvent(SimPacket::Reply, r.data(), n);
    return true;
}

bool SimBridge::isRegisterCommand(uint8_t command)
{
    switch (command) {
    case 0x02:
    case 0xC3:
    case 0x0D:
    case 0x0F:
    case 0xC4:
    case 0xC6:
        return true;
    default:
        return false;
    }
}

void SimBridge::handleRequest(const uint8_t *request)
{
    const uint8_t command = request[0];
    if (isRegisterCommand(command)) {
        registerCommand(request);
        return;
    }
    switch (command) {
    case 0x03: {
        // request[2] picks the channel; the reply echoes it and carries the reading high byte
        // first.
        const uint16_t reading = adc_[request[2]];
        reply({command, 0, request[2], uint8_t(reading >> 8), uint8_t(reading)});
        break;
    }
    case 0x04:
        replyText(command, firmwareText_);
        break;
    case 0x05:
        replyText(command, debugText_);
        break;
    case 0x06:
        portCommand(request);
        break;
    case 0xCC:
        sramCommand(request);
        break;
    case 0xC0: // the single-wire commands are not answered
    case 0xC1:
    case 0xC2:
    case 0xC5:
        break;
    default: // the status request, the trim and anything else: the echo
        reply({command});
        break;
    }
}

void SimBridge::registerCommand(const uint8_t *request)
{
    // Byte 0 is the command and a zero byte 3 makes a write. Byte 4 is the first address, byte 5
    // the count, and the payload starts at byte 6.
    auto &file = registers_[request[0]];
    const uint8_t first = request[4];
    const unsigned total = request[5];
    std::vector<uint8_t> header(request, request + 6);
    if (request[3] == 0) {
        BlockWrite &b = blockWrite_;
        // A packet whose six header bytes differ from the block in progress starts a new block. A
        // packet's payload continues the previous one only while the header repeats.
        if (!b.active || std::memcmp(b.header, request, 6) != 0) {
            b.active = true;
            std::memcpy(b.header, request, 6);
            b.received = 0;
        }
        // A 130-byte write takes packets of 58, 58 and 14 bytes; only the last one is answered,
        // with the bare header.
        const unsigned chunk = std::min<unsigned>(total - b.received, ChunkSize);
        for (unsigned i = 0; i < chunk; ++i)
            file[uint8_t(first + b.received + i)] = request[6 + i];
        b.received += chunk;
        if (b.received >= total) {
            b.active = false;
            reply(header);
        }
        return;
    }
    // A read answers with one packet per 58-byte chunk, each led by the request's header. 130
    // bytes give replies of 58, 58 and 14 data bytes, and a count of 0 still gives one header-only
    // reply.
    unsigned done = 0;
    do {
        const unsigned chunk = std::min<unsigned>(total - done, ChunkSize);
        std::vector<uint8_t> r = header;
        for (unsigned i = 0; i < chunk; ++i)
            r.push_back(file[uint8_t(first + done + i)]);
        reply(r);
        done += chunk;
    } while (done < total);
}

void SimBridge::portCommand(const uint8_t *request)
{
    // Byte 2 picks the operation, and bytes 3, 4 and 5 are port, mask and value. Every case
    // answers with the first five request bytes echoed.
    const uint8_t port = request[3];
    const uint8_t mask = request[4];
    std::vector<uint8_t> r(request, request + 5);
    switch (request[2]) {
    case 0:
        // Only masked bits change: out 0xF0, mask 0x0F and value 0x35 give 0xF5.
        portOut_[port] = uint8_t((portOut_[port] & ~mask) | (request[5] & mask));
        break;
    case 1: {
        // Output pins read back what is driven, input pins the levels from setPortInputs:
        // direction 0x0F, out 0x05 and in 0xA0 give 0xA5.
        const uint8_t pins = uint8_t((portOut_[port] & portDir_[port]) | (portIn_[port] & ~portDir_[port]));
        r.push_back(uint8_t(pins & mask));
        break;
    }
    // Operation 2 clears direction bits to make pins inputs; operation 3 sets them to make
    // outputs.
    case 2:
        portDir_[port] = uint8_t(portDir_[port] & ~mask);
        break;
    case 3:
        portDir_[port] = uint8_t(portDir_[port] | mask);
        break;
    case 4:
        r.push_back(portDir_[port]);
        break;
    // An unknown operation still gets the bare echo.
    default:
        break;
    }
    reply(r);
}

void SimBridge::sramCommand(const uint8_t *request)
{
    // The start address is little-endian in bytes 3 and 4. Reads wrap past 0xFFFF, so 4 bytes from
    // 0xFFFE read 0xFFFE, 0xFFFF, 0x0000 and 0x0001.
    const unsigned start = unsigned(request[4]) << 8 | request[3];
    const unsigned total = request[5];
    unsigned done = 0;
    do {
        const unsigned chunk = std::min<unsigned>(total - done, ChunkSize);
        std::vector<uint8_t> r(request, request + 6);
        for (unsigned i = 0; i < chunk; ++i)
            r.push_back(sram_[(start + done + i) & 0xFFFF]);
        reply(r);
        done += chunk;
    } while (done < total);
}

void SimBridge::replyText(uint8_t command, const std::string &text)
{
    std::vector<uint8_t> r{command, 0};
    // The text is cut to the 62 bytes left after the command byte and the zero byte; a shorter
    // text is followed by the zero padding.
    r.insert(r.end(), text.begin(), text.begin() + std::min(text.size(), PacketSize - 2));
    reply(r);
}

void SimBridge::reply(std::vector<uint8_t> bytes)
{
    // resize pads with zeros, and would also drop any bytes past 64.
    bytes.resize(PacketSize, 0);
    replies_.push_back(std::move(bytes));
}

void SimBridge::logEvent(SimPacket::Kind kind, const uint8_t *data, size_t length)
{
    // At the limit the oldest half is dropped, so a long run keeps between 50,000 and 100,000
    // events.
    if (log_.size() >= LogLimit)
        log_.erase(log_.begin(), log_.begin() + LogLimit / 2);
    SimPacket p;
    p.kind = kind;
    // Open and Close events pass no data and keep an empty data vector.
    if (length)
        p.data.assign(data, data + length);
    log_.push_back(std::move(p));
}

} // namespace linkport
