/*
 * Simulates the bootloader's flash behind its packet protocol. handleOutputReport takes each
 * report as raw wire bytes under the board's lock, drops reports that do not start with the packet
 * mark, and dispatches erase, program and start. Erase and program check their range against the
 * flash and queue a reply holding the command byte and a status. Start sets started_ and hands
 * simLeaveBootloader to afterReport, so the kit swaps the boards only after the report is done.
 * The accessors take the same lock, so tests can read the counters while packets arrive.
 */
#include "simbootloader.h"

#include <algorithm>

namespace platform {

namespace {

constexpr uint8_t PacketMark = 0x55;
constexpr uint8_t CmdProgram = 0x01;
constexpr uint8_t CmdStart = 0x02;
constexpr uint8_t CmdErase = 0x03;
constexpr uint8_t StatusDone = 0x00;
constexpr uint8_t StatusRefused = 0xFF;
constexpr size_t ProgramHeader = 7;

uint32_t le32(const uint8_t *bytes)
{
    // Little-endian: the bytes 10 00 00 00 give 16.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

} // namespace

SimBootloader::SimBootloader(std::shared_ptr<SimBoard> application, size_t flashSize)
    : SimBootloaderBoard(std::move(application)), flash_(flashSize, 0xFF)
{
}

std::vector<uint8_t> SimBootloader::flash() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return flash_;
}

void SimBootloader::setFlash(const std::vector<uint8_t> &image)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Bytes beyond a short image read FF, as erased flash would; an image longer than the flash is
    // cut to its size.
    std::fill(flash_.begin(), flash_.end(), 0xFF);
    std::copy_n(image.begin(), std::min(image.size(), flash_.size()), flash_.begin());
}

void SimBootloader::setFailAtBlock(int k)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    failAtBlock_ = k;
}

int SimBootloader::erasePackets() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return erasePackets_;
}

int SimBootloader::programPackets() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return programPackets_;
}

bool SimBootloader::started() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return started_;
}

void SimBootloader::handleReport(const uint8_t *)
{
}

bool SimBootloader::handleOutputReport(const uint8_t *wire, size_t length)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // One report of the bootloader's endpoint; anything longer would reach it as two.
    if (length > SimReportPayload)
        return false;
    // Zero-filled, so bytes a short report did not carry read 0; a two-byte start packet still
    // fills the whole buffer.
    uint8_t packet[SimReportPayload] = {};
    std::copy_n(wire, length, packet);
    if (packet[0] != PacketMark)
        return true;
    switch (packet[1]) {
    case CmdErase:
        ++erasePackets_;
        reply({CmdErase, erase(packet)});
        return true;
    case CmdProgram:
        // The count goes up before the check, so k counts from 1 and a k of 0 is never matched.
        // The failed packet returns false before any reply or write, so the transfer fails and the
        // flash is untouched.
        if (++programPackets_ == failAtBlock_)
            return false;
        reply({CmdProgram, program(packet, length)});
        return true;
    case CmdStart:
        started_ = true;
        // Leaves the bus once the report is done, outside the locks.
        afterReport([](SimKit &kit, int id) { simLeaveBootloader(kit, id); });
        return true;
    default:
        return true;
    }
}

uint8_t SimBootloader::erase(const uint8_t *packet)
{
    // The address counts 2-byte units: a = 0x100 starts at byte 0x200. The sum is done in 64 bits,
    // so two 32-bit fields cannot wrap past the size check.
    const uint64_t at = uint64_t(le32(packet + 2)) * 2;
    const uint64_t length = le32(packet + 6);
    if (at + length > flash_.size())
        return StatusRefused;
    std::fill_n(flash_.begin() + ptrdiff_t(at), size_t(length), uint8_t(0xFF));
    return StatusDone;
}

uint8_t SimBootloader::program(const uint8_t *packet, size_t length)
{
    const uint64_t at = uint64_t(le32(packet + 2)) * 2;
    // n sits in byte 6 and the data starts at byte 7. A length of 10 with n = 4 needs 11 bytes and
    // is refused.
    const size_t count = packet[6];
    if (ProgramHeader + count > length || at + count > flash_.size())
        return StatusRefused;
    for (size_t i = 0; i < count; ++i)
        flash_[size_t(at) + i] &= packet[ProgramHeader + i];
    return StatusDone;
}

} // namespace platform
