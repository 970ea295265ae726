#pragma once

#include "simboards.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// The boards' HID bootloader (product id 0 of the boards' vendor) with a flash image. Its
// packets start at byte 0 of the output report, where the report id would be:
//   55 03 aaaaaaaa llllllll   erase l bytes from address a
//   55 01 aaaaaaaa nn d1..dn  program n data bytes at address a
//   55 02                     start the application: the bootloader leaves, the board returns
// Numbers are little-endian; an address counts 2-byte units. Erased flash reads FF and programming
// only clears bits, as flash does. Erase and program are answered with one input report,
// 01 or 03 (the command) then a status in byte 2: 00 done, FF refused (outside the flash, or more
// data than a report holds), the flash left as it was. Anything else gets no answer.
// Replies are late by the board's replyDelayMs fault.
class QM58X_PLATFORM_EXPORT SimBootloader : public SimBootloaderBoard
{
public:
    static constexpr size_t DefaultFlashSize = 0x20000;

    explicit SimBootloader(std::shared_ptr<SimBoard> application, size_t flashSize = DefaultFlashSize);

    // The flash image, erased (all FF) at start.
    std::vector<uint8_t> flash() const;
    void setFlash(const std::vector<uint8_t> &image);

    // Fault: the k-th program packet (counted from 1) fails its transfer and is not written; 0
    // for none.
    void setFailAtBlock(int k);

    // Packets taken so far, and whether the start packet came.
    int erasePackets() const;
    int programPackets() const;
    bool started() const;

protected:
    // A packet is the report as it came over the wire, from its first byte. After the start
    // packet the bootloader leaves the kit and its application board is attached again, once
    // the report is done.
    bool handleOutputReport(const uint8_t *wire, size_t length) override;
    // What reaches the firmware without its byte 0 is no packet.
    void handleReport(const uint8_t *payload) override;

private:
    uint8_t erase(const uint8_t *packet);
    uint8_t program(const uint8_t *packet, size_t length);

    std::vector<uint8_t> flash_;
    int failAtBlock_ = 0;
    int erasePackets_ = 0;
    int programPackets_ = 0;
    bool started_ = false;
};

} // namespace platform
