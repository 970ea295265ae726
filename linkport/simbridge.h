#pragma once

#include "bridgelink.h"

#include <array>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace linkport {

// One event on the simulated board's pipes, in order.
struct SimPacket
{
    enum Kind { Open, Close, Request, Reply };
    Kind kind = Request;
    std::vector<uint8_t> data; // Request: the bytes sent on pipe 2; Reply: the bytes read on pipe 1
};

// Faults a test can put on the simulated board. Write faults start after passWrites requests
// have gone through, read faults after passReads replies; both stay until changed.
struct SimBridgeFaults
{
    bool failWrite = false;  // requests do not reach the board
    bool failRead = false;   // replies are lost on the way
    int shortReply = -1;     // when 0 or more, replies carry only that many bytes
    bool wrongEcho = false;  // byte 0 of each reply is not the request's command byte
    // That many reads give up before their reply arrives (the transfer time-out); the reply
    // then waits on the pipe for whatever reads next.
    int lateReads = 0;
    int passWrites = 0;
    int passReads = 0;
};

// The simulated bridge board: its firmware answers every command that has a reply with the echo
// and data from a 256-byte register file per register command, ports with direction bits, ADC
// readings, the firmware and debug texts and a 64 KiB SRAM. It takes one open at a time.
class SimBridge
{
public:
    static constexpr size_t PacketSize = 64;
    // A long run on the simulated board keeps about this many of its latest log events.
    static constexpr size_t LogLimit = 100000;

    // The board of the process, made at its first use; it lives until the library is unloaded.
    static SimBridge &instance();
    static void release();

    // Plugged in, firmware state at its defaults, no faults, an empty log; an open link stays.
    void reset();

    // An unplugged board cannot be opened, and every transfer on an open link fails.
    void setPlugged(bool plugged);
    bool isOpen() const;

    SimBridgeFaults faults() const;
    void setFaults(const SimBridgeFaults &faults);

    std::vector<SimPacket> log() const;
    void clearLog();

    // Firmware state. Register files are chosen by the register command byte (0x02, 0xC3, 0x0D,
    // 0x0F, 0xC4, 0xC6). Port direction bits are 1 for an output.
    uint8_t reg(uint8_t command, uint8_t address) const;
    void setReg(uint8_t command, uint8_t address, uint8_t value);
    uint8_t portOutputs(uint8_t port) const;
    uint8_t portDirection(uint8_t port) const;
    void setPortInputs(uint8_t port, uint8_t levels); // what the input pins read
    void setAdcReading(uint8_t channel, uint16_t reading); // the result sits in the top 10 bits
    void setFirmwareText(const std::string &text); // at most 62 bytes are sent
    void setDebugText(const std::string &text);
    uint8_t sram(uint16_t address) const;
    void setSram(uint16_t address, uint8_t value);

    // The link's side; null when the board is unplugged or already open.
    std::unique_ptr<BridgeLink> open();

private:
    friend class SimLink;
    SimBridge();

    void close();
    bool hostWrite(const uint8_t *data, size_t length);
    bool hostRead(uint8_t *buffer, size_t length, size_t *received);
    void handleRequest(const uint8_t *request);
    void registerCommand(const uint8_t *request);
    void portCommand(const uint8_t *request);
    void sramCommand(const uint8_t *request);
    void replyText(uint8_t command, const std::string &text);
    // Queues one reply: the given bytes, zero padded to 64.
    void reply(std::vector<uint8_t> bytes);
    void logEvent(SimPacket::Kind kind, const uint8_t *data, size_t length);
    static bool isRegisterCommand(uint8_t command);

    mutable std::mutex mutex_;
    bool plugged_ = true;
    bool open_ = false;
    SimBridgeFaults faults_;
    int writes_ = 0; // since the faults were set
    int reads_ = 0;
    int lateReads_ = 0;
    std::vector<SimPacket> log_;
    std::deque<std::vector<uint8_t>> replies_;

    std::array<std::array<uint8_t, 256>, 256> registers_{}; // by command byte, then address
    // A block write in progress: its packets repeat one header, and the data runs on.
    struct BlockWrite
    {
        bool active = false;
        uint8_t header[6] = {};
        unsigned received = 0;
    } blockWrite_;
    std::array<uint8_t, 256> portOut_{};
    std::array<uint8_t, 256> portDir_{};
    std::array<uint8_t, 256> portIn_{};
    std::array<uint16_t, 256> adc_{};
    std::string firmwareText_;
    std::string debugText_;
    std::vector<uint8_t> sram_;
};

} // namespace linkport
