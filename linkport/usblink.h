#pragma once

#include "bridgelink.h"

#include <libusb.h>

namespace linkport {

constexpr uint16_t BridgeVendorId = 0x0547;
constexpr uint16_t BridgeProductId = 0x2131;
// A bulk transfer the board does not complete in this time fails.
constexpr unsigned BulkTimeoutMs = 5000;
// How long a read for a reply already waiting on the pipe waits.
constexpr unsigned WaitingReplyTimeoutMs = 50;

// The endpoint address of pipe n (the n-th endpoint descriptor, from 0) of an interface's
// alternate setting, or -1 when the configuration has no such setting or endpoint.
int pipeEndpoint(const libusb_config_descriptor *config, int interfaceNumber, int alternateSetting, int pipe);

// The libusb road of openBridge(): the first 0x0547/0x2131 device in bus and address order,
// interface 0 claimed with alternate setting 1, halt cleared on pipe 1 and then pipe 2.
std::unique_ptr<BridgeLink> openUsbBridge();
void releaseUsb();

} // namespace linkport
