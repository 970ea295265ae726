#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace linkport {

// The bulk pipes to an open bridge board: requests go out on pipe 2, replies come in on pipe 1.
// Destroying the link closes the board.
class BridgeLink
{
public:
    virtual ~BridgeLink() = default;
    // Sends length bytes; false when the transfer fails, times out or is cut short.
    virtual bool write(const uint8_t *data, size_t length) = 0;
    // Reads one reply of at most length bytes; received is how many the board sent. Bytes the
    // board did not send keep what the buffer held.
    virtual bool read(uint8_t *buffer, size_t length, size_t *received) = 0;
    // Like read, but for a reply already waiting: it gives up after a short wait, not after the
    // transfer time-out.
    virtual bool readWaiting(uint8_t *buffer, size_t length, size_t *received) = 0;
};

// Opens the first bridge board and sets up its pipes; null when that fails. With
// QM58X_SIMULATED_KIT set this is the simulated board, present when the list names "bridge".
std::unique_ptr<BridgeLink> openBridge();

// True when a QM58X_SIMULATED_KIT value (a comma-separated list of board names) names "bridge".
bool kitNamesBridge(const char *names);

// Lets go of libusb and of the simulated board; the library's unload calls it once the board
// is closed, so an unloaded library leaves nothing behind.
void releaseBridges();

} // namespace linkport
