#include "usblink.h"

#include <tuple>

namespace linkport {

namespace {

constexpr int BridgeInterface = 0;
constexpr int BridgeAlternateSetting = 1;
constexpr int ReplyPipe = 1;
constexpr int RequestPipe = 2;

// Created at the first open of a real board, let go at unload. Plain pointer: it must outlive
// every static object, since the unload runs after them.
libusb_context *usbContext = nullptr;

class UsbLink : public BridgeLink
{
public:
    UsbLink(libusb_device_handle *handle, int replyEndpoint, int requestEndpoint)
        : handle_(handle), in_(replyEndpoint), out_(requestEndpoint)
    {
    }
    ~UsbLink() override
    {
        libusb_release_interface(handle_, BridgeInterface);
        libusb_close(handle_);
    }
    UsbLink(const UsbLink &) = delete;
    UsbLink &operator=(const UsbLink &) = delete;

    bool write(const uint8_t *data, size_t length) override
    {
        // libusb takes the direction from the endpoint: never send on a pipe that reads.
        if (out_ < 0 || (out_ & LIBUSB_ENDPOINT_IN) || length > size_t(INT32_MAX))
            return false;
        int sent = 0;
        const int r = transfer(uint8_t(out_), const_cast<uint8_t *>(data), length, &sent, BulkTimeoutMs);
        return r == 0 && size_t(sent) == length;
    }

    bool read(uint8_t *buffer, size_t length, size_t *received) override
    {
        return readWithin(buffer, length, received, BulkTimeoutMs);
    }

    bool readWaiting(uint8_t *buffer, size_t length, size_t *received) override
    {
        return readWithin(buffer, length, received, WaitingReplyTimeoutMs);
    }

private:
    bool readWithin(uint8_t *buffer, size_t length, size_t *received, unsigned timeoutMs)
    {
        if (in_ < 0 || !(in_ & LIBUSB_ENDPOINT_IN) || length > size_t(INT32_MAX))
            return false;
        int got = 0;
        if (transfer(uint8_t(in_), buffer, length, &got, timeoutMs) != 0)
            return false;
        *received = size_t(got);
        return true;
    }

    // A stalled pipe stays stalled until its halt is cleared: the transfer that met it fails,
    // the next one can work.
    int transfer(uint8_t endpoint, uint8_t *data, size_t length, int *transferred, unsigned timeoutMs)
    {
        const int r = libusb_bulk_transfer(handle_, endpoint, data, int(length), transferred, timeoutMs);
        if (r == LIBUSB_ERROR_PIPE)
            libusb_clear_halt(handle_, endpoint);
        return r;
    }

    libusb_device_handle *handle_;
    int in_;
    int out_;
};

// The first bridge board in bus and address order, referenced; null when there is none.
libusb_device *firstBridge()
{
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(usbContext, &list);
    if (count < 0)
        return nullptr;
    libusb_device *first = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor d;
        if (libusb_get_device_descriptor(list[i], &d) != 0 || d.idVendor != BridgeVendorId
            || d.idProduct != BridgeProductId)
            continue;
        const auto place = [](libusb_device *dev) {
            return std::make_tuple(libusb_get_bus_number(dev), libusb_get_device_address(dev));
        };
        if (!first || place(list[i]) < place(first))
            first = list[i];
    }
    if (first)
        libusb_ref_device(first);
    libusb_free_device_list(list, 1);
    return first;
}

int activePipe(libusb_device *device, int pipe)
{
    libusb_config_descriptor *config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0)
        return -1;
    const int endpoint = pipeEndpoint(config, BridgeInterface, BridgeAlternateSetting, pipe);
    libusb_free_config_descriptor(config);
    return endpoint;
}

} // namespace

int pipeEndpoint(const libusb_config_descriptor *config, int interfaceNumber, int alternateSetting, int pipe)
{
    if (!config || pipe < 0)
        return -1;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface &interface = config->interface[i];
        for (int a = 0; a < interface.num_altsetting; ++a) {
            const libusb_interface_descriptor &setting = interface.altsetting[a];
            if (setting.bInterfaceNumber == interfaceNumber && setting.bAlternateSetting == alternateSetting)
                return pipe < setting.bNumEndpoints ? setting.endpoint[pipe].bEndpointAddress : -1;
        }
    }
    return -1;
}

std::unique_ptr<BridgeLink> openUsbBridge()
{
    if (!usbContext && libusb_init(&usbContext) != 0) {
        usbContext = nullptr;
        return nullptr;
    }
    libusb_device *device = firstBridge();
    if (!device)
        return nullptr;
    libusb_device_handle *handle = nullptr;
    const int opened = libusb_open(device, &handle);
    libusb_unref_device(device); // the handle keeps its own reference
    if (opened != 0)
        return nullptr;

    // A kernel driver bound to the interface would keep the claim from succeeding.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    if (libusb_claim_interface(handle, BridgeInterface) != 0) {
        libusb_close(handle);
        return nullptr;
    }
    const int replyEndpoint = activePipe(libusb_get_device(handle), ReplyPipe);
    const int requestEndpoint = activePipe(libusb_get_device(handle), RequestPipe);
    auto link = std::make_unique<UsbLink>(handle, replyEndpoint, requestEndpoint);
    if (libusb_set_interface_alt_setting(handle, BridgeInterface, BridgeAlternateSetting) != 0)
        return nullptr;
    // A failed reset of the reply pipe does not fail the open; one of the request pipe does.
    if (replyEndpoint >= 0)
        libusb_clear_halt(handle, uint8_t(replyEndpoint));
    if (requestEndpoint < 0 || libusb_clear_halt(handle, uint8_t(requestEndpoint)) != 0)
        return nullptr;
    return link;
}

void releaseUsb()
{
    if (usbContext)
        libusb_exit(usbContext);
    usbContext = nullptr;
}

} // namespace linkport
