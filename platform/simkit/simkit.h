#pragma once

#include "hid/hidbackend.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class SimKit;

// Payload bytes of one report of the simulated boards (the report-id byte not counted).
constexpr size_t SimReportPayload = 64;

// Faults a test can put on a simulated board.
struct SimFaults
{
    bool absent = false;          // not listed among the present interfaces
    bool busy = false;            // held by another program: every open fails
    bool mute = false;            // takes reports but never answers
    int replyDelayMs = 0;         // each answer becomes readable this long after the request
    bool transferFailure = false; // every transfer fails
    bool verifyMismatch = false;  // register writes store the value with bit 0 flipped
    // Opens are refused for want of permission (EACCES) this long after the board was attached,
    // as before udev grants access to a new node; -1: always, as without the kit's udev rule.
    int accessDeniedMs = 0;
};

// One simulated board: a USB HID interface that does not number its reports, 64-byte input and
// output reports, and a 256-byte register file with read-only bits. Subclasses add firmware.
class QM58X_PLATFORM_EXPORT SimBoard
{
public:
    SimBoard(uint16_t vendorId, uint16_t productId);
    virtual ~SimBoard();
    SimBoard(const SimBoard &) = delete;
    SimBoard &operator=(const SimBoard &) = delete;

    uint16_t vendorId() const { return vendorId_; }
    uint16_t productId() const { return productId_; }

    // Inspection and set-up: these bypass the read-only bits.
    uint8_t reg(uint8_t address) const;
    void setReg(uint8_t address, uint8_t value);
    void setReadOnlyMask(uint8_t address, uint8_t mask);
    uint8_t readOnlyMask(uint8_t address) const;

    SimFaults faults() const;
    void setFaults(const SimFaults &faults);

    // Input reports waiting to be read.
    size_t pendingReplies() const;

    // Whether the board numbers its reports (the kit's boards do not): it decides what the
    // kernel puts on the wire for a report (hidrawOutputBuffer, hidrawWireBytes).
    virtual bool numbersReports() const { return false; }

protected:
    // One output report as it came over the wire: for a board that does not number its reports
    // that is the report without an id byte, length - 1 bytes of the host's buffer. False fails
    // the transfer. Runs with the board's lock held. The default hands the payload (after the id
    // byte of a numbered report), zero padded, to handleReport.
    virtual bool handleOutputReport(const uint8_t *wire, size_t length);
    // The firmware: one output report's payload (report id stripped, zero padded to 64 bytes).
    // The default speaks the register protocol: 01 rr vv writes, 02 rr answers 02 vv.
    virtual void handleReport(const uint8_t *payload);
    // Queues one input report (payload padded to 64 bytes) unless the board is mute.
    void reply(const std::vector<uint8_t> &payload);
    // Register access as the host sees it: writes keep the read-only bits.
    void hostWriteRegister(uint8_t address, uint8_t value);
    uint8_t hostReadRegister(uint8_t address) const;
    // Runs once after the current report has been handled, outside the board's and the kit's
    // locks, with the kit and the board's id there: firmware that leaves the bus does it here.
    void afterReport(std::function<void(SimKit &kit, int boardId)> action);

    // Guards the board's state; held while handleReport runs.
    mutable std::recursive_mutex mutex_;

private:
    friend class SimKit;
    struct Pending
    {
        int64_t readyUs;
        std::vector<uint8_t> report; // Windows convention, report id first
    };

    uint16_t vendorId_;
    uint16_t productId_;
    uint8_t registers_[256] = {};
    uint8_t readOnly_[256] = {};
    SimFaults faults_;
    std::deque<Pending> pending_;
    std::function<void(SimKit &, int)> afterReport_;
    std::string kitName_; // the name it was attached by, if any; it stays through a bootloader visit
};

// A device arrival or removal of the simulated kit.
struct SimDeviceEvent
{
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool arrived = false;
};

// Every report that crossed the simulated bus, in order.
struct SimLogEntry
{
    enum Pipe { InterruptOut, InterruptIn, ControlOut, ControlIn };
    int board = 0;
    Pipe pipe = InterruptOut;
    std::vector<uint8_t> data; // Windows convention, report id first
    std::vector<uint8_t> wire; // output reports: the bytes the kernel put on the wire
};

// The simulated evaluation kit: a HID backend whose devices are simulated boards, and the control
// API tests and the simulated run use to attach, remove and inspect them.
class QM58X_PLATFORM_EXPORT SimKit : public HidBackend
{
public:
    // The kit of the process. The first call attaches the boards that QM58X_SIMULATED_KIT names.
    static SimKit &instance();

    SimKit();
    ~SimKit() override;

    // Attaches a board; returns its id (> 0).
    int attach(std::shared_ptr<SimBoard> board);
    // Board names: "board:VVVV:PPPP" (hex ids) gives a board with the register protocol only.
    // Returns 0 for a name no board answers to.
    int attach(const std::string &name);
    // Unplugs a board; open handles stay and every transfer on them fails.
    void remove(int id);
    // Removes every board, closes every handle, clears the log and the timing model.
    void reset();

    // One line of the kit's control file (QM58X_SIMULATED_KIT_CONTROL), to plug boards in and
    // out while a program runs: "attach NAME" attaches a board by its name, "remove NAME"
    // removes the present board of that name attached last. False, with the reason in message,
    // for a line that does nothing; blank lines do nothing and are fine.
    bool control(const std::string &line, std::string *message);

    std::shared_ptr<SimBoard> board(int id) const;
    std::vector<int> boardIds() const;
    std::string path(int id) const;
    // True while a handle on the board is open.
    bool isOpen(int id) const;

    // One interrupt transfer per 1 ms USB frame when on; off by default.
    void setTimingModel(bool on);

    std::vector<SimLogEntry> log() const;
    void clearLog();
    void setLogging(bool on);

    // Arrival and removal callbacks, called outside the kit's locks.
    int addListener(std::function<void(const SimDeviceEvent &)> listener);
    void removeListener(int token);

    // Makes the board a name stands for, or null. Board kinds of later firmware register here.
    using BoardFactory = std::function<std::shared_ptr<SimBoard>(const std::string &name)>;
    static void addBoardFactory(BoardFactory factory);

    // HidBackend
    std::vector<HidInterfaceInfo> enumerate() override;
    int open(const std::string &path) override;
    void close(int handle) override;
    bool reportLengths(int handle, HidReportLengths *lengths) override;
    int inputBufferCount(int handle) override;
    HidIo write(int handle, const uint8_t *buffer, size_t length, int timeoutMs) override;
    HidIo read(int handle, uint8_t *buffer, size_t length, int timeoutMs, size_t *bytesRead) override;
    bool setOutputReport(int handle, const uint8_t *buffer, size_t length) override;
    bool getInputReport(int handle, uint8_t *buffer, size_t length) override;

private:
    struct Slot
    {
        std::shared_ptr<SimBoard> board;
        std::string path;
        bool present = true;
        int64_t attachedUs = 0;
    };
    struct Handle
    {
        int board = 0;
    };

    std::shared_ptr<SimBoard> boardOf(int handle, int *boardId) const;
    void waitForFrame();
    void logReport(int board, SimLogEntry::Pipe pipe, const uint8_t *data, size_t length,
                   std::vector<uint8_t> wire = {});
    int openAttempt(const std::string &path, int *error);
    HidIo deliver(int handle, const uint8_t *buffer, size_t length, SimLogEntry::Pipe pipe);
    void notify(const SimDeviceEvent &event);

    mutable std::mutex mutex_;
    std::map<int, Slot> boards_;
    std::map<int, Handle> handles_;
    std::map<int, std::function<void(const SimDeviceEvent &)>> listeners_;
    std::vector<SimLogEntry> log_;
    bool logging_ = true;
    bool timing_ = false;
    int64_t nextFrameUs_ = 0;
    int nextBoard_ = 1;
    int nextHandle_ = 0;
    int nextListener_ = 1;
};

} // namespace platform
