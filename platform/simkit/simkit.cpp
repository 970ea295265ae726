/*
 * Implements the simulated HID bus. SimBoard holds a board's registers, faults and a queue of
 * input reports, each with the time it becomes ready. SimKit keeps attached boards in slots by id,
 * together with open handles, a traffic log and device listeners. A write passes through deliver,
 * which builds the wire bytes as the hidraw backend would, into the board's handleOutputReport and
 * then handleReport, which may queue replies through reply. Reads and GET_REPORT pop those replies
 * once their time has come, and read sleeps on the clock to wait for one. Where both the kit's
 * mutex_ and a board's lock are held, the kit's is taken first; listeners and afterReport actions
 * run with neither lock held.
 */
#include "simkit.h"

#include "clock.h"
#include "hid/hidnodeaccess.h"
#include "hid/hidrawbackend.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace platform {

namespace {

// Every report carries a leading report-id byte ahead of the payload; reply leaves that byte 0.
constexpr size_t ReportLength = SimReportPayload + 1; // Windows counting
// reply drops any reply that would make more than this many wait.
constexpr size_t RingSize = 64;                       // as hidraw buffers
constexpr int64_t FrameUs = 1000;                     // full-speed USB frame

std::mutex factoryMutex;
// A function-local static, so the list exists on first use; factoryMutex guards it.
std::vector<SimKit::BoardFactory> &factories()
{
    static std::vector<SimKit::BoardFactory> list;
    return list;
}

std::shared_ptr<SimBoard> plainBoard(const std::string &name)
{
    // board:VVVV:PPPP
    unsigned vid = 0, pid = 0;
    char tail = 0;
    // The trailing %c makes any extra character count as a third field and refuses the name:
    // "board:1:2" gives vendor 1, product 2, and "board:1:2x" is refused.
    if (std::sscanf(name.c_str(), "board:%x:%x%c", &vid, &pid, &tail) != 2 || vid > 0xFFFF || pid > 0xFFFF)
        return nullptr;
    return std::make_shared<SimBoard>(uint16_t(vid), uint16_t(pid));
}

} // namespace

// ---- SimBoard ----

SimBoard::SimBoard(uint16_t vendorId, uint16_t productId)
    : vendorId_(vendorId), productId_(productId)
{
}

SimBoard::~SimBoard() = default;

uint8_t SimBoard::reg(uint8_t address) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return registers_[address];
}

void SimBoard::setReg(uint8_t address, uint8_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    registers_[address] = value;
}

void SimBoard::setReadOnlyMask(uint8_t address, uint8_t mask)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    readOnly_[address] = mask;
}

uint8_t SimBoard::readOnlyMask(uint8_t address) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return readOnly_[address];
}

SimFaults SimBoard::faults() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return faults_;
}

void SimBoard::setFaults(const SimFaults &faults)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    faults_ = faults;
}

size_t SimBoard::pendingReplies() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return pending_.size();
}

bool SimBoard::handleOutputReport(const uint8_t *wire, size_t length)
{
    // A board that numbers its reports gets the report id as wire byte 0, which is skipped. A
    // report with no payload, or a longer one than SimReportPayload, is refused rather than cut; a
    // short one is zero-padded.
    const size_t id = numbersReports() ? 1 : 0;
    if (length <= id || length - id > SimReportPayload)
        return false;
    uint8_t payload[SimReportPayload] = {};
    std::memcpy(payload, wire + id, length - id);
    handleReport(payload);
    return true;
}

void SimBoard::handleReport(const uint8_t *payload)
{
    // 01 aa vv writes register aa; 02 aa is answered with 02 and the register's value.
    switch (payload[0]) {
    case 0x01:
        hostWriteRegister(payload[1], payload[2]);
        break;
    case 0x02:
        reply({0x02, hostReadRegister(payload[1])});
        break;
    default:
        break; // unknown commands are ignored, as the firmware does
    }
}

void SimBoard::reply(const std::vector<uint8_t> &payload)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A muted board or a full queue drops the reply silently, so a later read only times out.
    if (faults_.mute || pending_.size() >= RingSize)
        return;
    Pending p;
    // With a 20 ms delay at 1 000 000 µs, the reply is ready at 1 020 000 µs.
    p.readyUs = clock().nowUs() + int64_t(faults_.replyDelayMs) * 1000;
    p.report.assign(ReportLength, 0);
    std::copy_n(payload.begin(), std::min(payload.size(), SimReportPayload), p.report.begin() + 1);
    pending_.push_back(std::move(p));
}

void SimBoard::hostWriteRegister(uint8_t address, uint8_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Flipping bit 0 makes the value read back differ from the value written.
    if (faults_.verifyMismatch)
        value ^= 0x01;
    const uint8_t ro = readOnly_[address];
    // Read-only bits keep their old value: register A0 with mask F0, written 5C, becomes AC.
    registers_[address] = uint8_t((registers_[address] & ro) | (value & ~ro));
}

uint8_t SimBoard::hostReadRegister(uint8_t address) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return registers_[address];
}

void SimBoard::afterReport(std::function<void(SimKit &, int)> action)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Only one action is held, and a second call in the same report replaces the first; deliver
    // takes it and clears it.
    afterReport_ = std::move(action);
}

// ---- SimKit ----

SimKit &SimKit::instance()
{
    static SimKit *kit = [] {
        // The static pointer is set up once, even under concurrent first calls, and the variable
        // is read only then.
        auto *k = new SimKit; // lives until the process ends; plugins may still use it at exit
        if (const char *names = std::getenv("QM58X_SIMULATED_KIT")) {
            std::stringstream list(names);
            std::string name;
            while (std::getline(list, name, ',')) {
                // Spaces and tabs are trimmed at both ends; an entry of blanks alone ends up empty
                // and is skipped.
                name.erase(0, name.find_first_not_of(" \t"));
                name.erase(name.find_last_not_of(" \t") + 1);
                // "bridge" is the bridge board, which linkport simulates in its own caller.
                if (!name.empty() && name != "bridge" && k->attach(name) == 0)
                    std::fprintf(stderr, "QM58X_SIMULATED_KIT: no simulated board is called \"%s\"\n", name.c_str());
            }
        }
        return k;
    }();
    return *kit;
}

SimKit::SimKit() = default;
SimKit::~SimKit() = default;

void SimKit::addBoardFactory(BoardFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryMutex);
    factories().push_back(std::move(factory));
}

int SimKit::attach(std::shared_ptr<SimBoard> board)
{
    if (!board)
        return 0;
    {
        // Plugged in afresh, the firmware has nothing left to send from before.
        std::lock_guard<std::recursive_mutex> lock(board->mutex_);
        // The board's lock is held only here, never together with the kit's mutex_ inside attach.
        board->pending_.clear();
    }
    SimDeviceEvent event;
    int id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Ids only grow, and reset does not rewind them, so a path such as "sim:hidraw3" names one
        // slot only.
        id = nextBoard_++;
        Slot slot;
        slot.board = board;
        slot.path = "sim:hidraw" + std::to_string(id);
        slot.attachedUs = clock().nowUs();
        event = {slot.path, board->vendorId(), board->productId(), true};
        boards_[id] = std::move(slot);
    }
    // An absent board gets a slot but no event, and enumerate and open do not show it; notify runs
    // after the kit's lock is released.
    if (!board->faults().absent)
        notify(event);
    return id;
}

int SimKit::attach(const std::string &name)
{
    std::shared_ptr<SimBoard> board = plainBoard(name);
    if (!board) {
        // A copy, so a factory may register another one while it runs.
        const std::vector<BoardFactory> list = [] {
            std::lock_guard<std::mutex> lock(factoryMutex);
            return factories();
        }();
        for (const auto &f : list)
            if ((board = f(name)))
                break;
    }
    if (!board)
        return 0;
    {
        std::lock_guard<std::recursive_mutex> lock(board->mutex_);
        // Boards attached by name carry that name, which is how control's remove finds them.
        board->kitName_ = name;
    }
    return attach(board);
}

bool SimKit::control(const std::string &line, std::string *message)
{
    std::stringstream words(line);
    std::string verb, name, extra;
    // Only three words are read, so a non-empty third word means the line has too many; a blank
    // line does nothing and counts as success.
    words >> verb >> name >> extra;
    auto refuse = [message](const std::string &why) {
        if (message)
            *message = why;
        return false;
    };
    if (verb.empty())
        return true;
    if ((verb != "attach" && verb != "remove") || name.empty() || !extra.empty())
        return refuse("not a command: \"" + line + "\" (attach NAME or remove NAME)");
    if (verb == "attach") {
        if (attach(name) == 0)
            return refuse("no simulated board is called \"" + name + "\"");
        return true;
    }
    int last = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only present boards count; if several carry the name, the last one found is removed, one
        // board per command.
        for (const auto &b : boards_) {
            if (!b.second.present)
                continue;
            std::lock_guard<std::recursive_mutex> boardLock(b.second.board->mutex_);
            if (b.second.board->kitName_ == name)
                last = b.first;
        }
    }
    if (last == 0)
        return refuse("no board called \"" + name + "\" is attached");
    remove(last);
    return true;
}

void SimKit::remove(int id)
{
    SimDeviceEvent event;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = boards_.find(id);
        if (it == boards_.end() || !it->second.present)
            return;
        // The slot is marked gone first, so boardOf and enumerate treat it as missing even while
        // an open handle keeps it.
        it->second.present = false;
        event = {it->second.path, it->second.board->vendorId(), it->second.board->productId(), false};
        // A board nobody holds open is forgotten; an open one stays until its handle closes.
        bool held = std::any_of(handles_.begin(), handles_.end(), [id](const auto &h) { return h.second.board == id; });
        if (!held)
            boards_.erase(it);
    }
    notify(event);
}

void SimKit::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Listeners and the id counters survive, and no removal events are sent for the boards cleared
    // here.
    boards_.clear();
    handles_.clear();
    log_.clear();
    logging_ = true;
    timing_ = false;
    nextFrameUs_ = 0;
}

std::shared_ptr<SimBoard> SimKit::board(int id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = boards_.find(id);
    return it == boards_.end() ? nullptr : it->second.board;
}

std::vector<int> SimKit::boardIds() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> ids;
    for (const auto &b : boards_)
        if (b.second.present)
            ids.push_back(b.first);
    return ids;
}

std::string SimKit::path(int id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = boards_.find(id);
    return it == boards_.end() ? std::string() : it->second.path;
}

bool SimKit::isOpen(int id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(handles_.begin(), handles_.end(), [id](const auto &h) { return h.second.board == id; });
}

void SimKit::setTimingModel(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    timing_ = on;
    nextFrameUs_ = 0;
}

std::vector<SimLogEntry> SimKit::log() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

void SimKit::clearLog()
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

void SimKit::setLogging(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    logging_ = on;
}

int SimKit::addListener(std::function<void(const SimDeviceEvent &)> listener)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int token = nextListener_++;
    listeners_[token] = std::move(listener);
    return token;
}

void SimKit::removeListener(int token)
{
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.erase(token);
}

void SimKit::notify(const SimDeviceEvent &event)
{
    // Listeners are copied and called without the lock, so they may call back into the kit or
    // change the listener set.
    std::vector<std::function<void(const SimDeviceEvent &)>> copy;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &l : listeners_)
            copy.push_back(l.second);
    }
    for (const auto &l : copy)
        l(event);
}

std::vector<HidInterfaceInfo> SimKit::enumerate()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<HidInterfaceInfo> list;
    for (const auto &b : boards_)
        if (b.second.present && !b.second.board->faults().absent)
            list.push_back({b.second.path, b.second.board->vendorId(), b.second.board->productId()});
    return list;
}

int SimKit::open(const std::string &path)
{
    // Refusals are retried as hidraw's are.
    return openHidNode(path, [this, &path](int *error) { return openAttempt(path, error); });
}

int SimKit::openAttempt(const std::string &path, int *error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    *error = ENOENT;
    for (const auto &b : boards_) {
        if (b.second.path != path || !b.second.present)
            continue;
        const SimFaults f = b.second.board->faults();
        if (f.absent)
            return -1;
        // A negative time denies access for good; a positive one only after attaching, so 500 ms
        // for a board attached at 2 000 000 µs denies until 2 500 000 µs.
        if (f.accessDeniedMs < 0
            || (f.accessDeniedMs > 0 && clock().nowUs() < b.second.attachedUs + int64_t(f.accessDeniedMs) * 1000)) {
            *error = EACCES;
            return -1;
        }
        const int id = b.first;
        *error = EBUSY;
        if (f.busy)
            return -1;
        if (std::any_of(handles_.begin(), handles_.end(), [id](const auto &h) { return h.second.board == id; }))
            return -1; // exclusive
        // One handle per board at a time, as the check above keeps.
        const int handle = nextHandle_++;
        handles_[handle].board = id;
        return handle;
    }
    return -1;
}

void SimKit::close(int handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end())
        return;
    // Closing the last handle of a removed board drops its slot, which remove kept while it was
    // open.
    const int id = it->second.board;
    handles_.erase(it);
    auto b = boards_.find(id);
    if (b != boards_.end() && !b->second.present)
        boards_.erase(b);
}

std::shared_ptr<SimBoard> SimKit::boardOf(int handle, int *boardId) const
{
    // Takes no lock of its own: every caller holds mutex_.
    auto h = handles_.find(handle);
    if (h == handles_.end())
        return nullptr;
    auto b = boards_.find(h->second.board);
    if (b == boards_.end() || !b->second.present)
        return nullptr;
    if (boardId)
        *boardId = b->first;
    return b->second.board;
}

bool SimKit::reportLengths(int handle, HidReportLengths *lengths)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!boardOf(handle, nullptr))
        return false;
    // Input and output reports share one length, report id included; there are no feature reports.
    lengths->input = ReportLength;
    lengths->output = ReportLength;
    lengths->feature = 0;
    return true;
}

int SimKit::inputBufferCount(int handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return boardOf(handle, nullptr) ? int(RingSize) : 0;
}

void SimKit::waitForFrame()
{
    int64_t waitUs = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!timing_)
            return;
        // The host controller puts a transfer into the frame under way if that frame is still
        // free, else into the next free one; the transfer completes at the end of its frame.
        const int64_t now = clock().nowUs();
        // At 2 300 µs with the frames free, the transfer takes frame 2 000 and waits 700 µs to the
        // frame's end at 3 000; a second at 2 400 µs gets frame 3 000 and waits 1 600 µs.
        const int64_t start = std::max(now / FrameUs * FrameUs, nextFrameUs_);
        nextFrameUs_ = start + FrameUs;
        waitUs = nextFrameUs_ - now;
    }
    clock().sleepUs(waitUs);
}

void SimKit::logReport(int board, SimLogEntry::Pipe pipe, const uint8_t *data, size_t length,
                       std::vector<uint8_t> wire)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (logging_)
        log_.push_back({board, pipe, std::vector<uint8_t>(data, data + length), std::move(wire)});
}

HidIo SimKit::deliver(int handle, const uint8_t *buffer, size_t length, SimLogEntry::Pipe pipe)
{
    int id = 0;
    std::shared_ptr<SimBoard> board;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        board = boardOf(handle, &id);
    }
    // A buffer must hold between one byte and a full report with its id byte.
    if (!board || length == 0 || length > ReportLength)
        return HidIo::Failed;
    if (board->faults().transferFailure)
        return HidIo::Failed;
    // What the hidraw backend hands the kernel, and what the kernel sends of it.
    std::vector<uint8_t> wire = hidrawWireBytes(hidrawOutputBuffer(buffer, length, board->numbersReports()));
    if (wire.empty())
        return HidIo::Failed;
    bool taken;
    std::function<void(SimKit &, int)> after;
    {
        std::lock_guard<std::recursive_mutex> lock(board->mutex_);
        taken = board->handleOutputReport(wire.data(), wire.size());
        // Taken and cleared under the board's lock, so an action runs once, and then without
        // locks, since it may remove or attach boards.
        after = std::move(board->afterReport_);
        board->afterReport_ = nullptr;
    }
    // The log shows only reports the board took, with the caller's buffer and the bytes on the
    // wire.
    if (taken)
        logReport(id, pipe, buffer, length, std::move(wire));
    // The action runs even when the report was refused.
    if (after)
        after(*this, id);
    return taken ? HidIo::Ok : HidIo::Failed;
}

HidIo SimKit::write(int handle, const uint8_t *buffer, size_t length, int)
{
    // Interrupt transfers wait for a frame; setOutputReport goes over the control pipe and does
    // not.
    waitForFrame();
    return deliver(handle, buffer, length, SimLogEntry::InterruptOut);
}

bool SimKit::setOutputReport(int handle, const uint8_t *buffer, size_t length)
{
    return deliver(handle, buffer, length, SimLogEntry::ControlOut) == HidIo::Ok;
}

HidIo SimKit::read(int handle, uint8_t *buffer, size_t length, int timeoutMs, size_t *bytesRead)
{
    waitForFrame();
    int id = 0;
    std::shared_ptr<SimBoard> board;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        board = boardOf(handle, &id);
    }
    if (!board || board->faults().transferFailure)
        return HidIo::Failed;

    const int64_t now = clock().nowUs();
    // Stays -1 while nothing is queued.
    int64_t readyUs = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(board->mutex_);
        if (!board->pending_.empty())
            readyUs = board->pending_.front().readyUs;
    }
    // With a 100 ms timeout, a reply ready in 30 ms is read after a 30 ms sleep; one ready in 150
    // ms costs the full 100 ms and a Timeout.
    const int64_t limitUs = timeoutMs < 0 ? INT64_MAX : now + int64_t(timeoutMs) * 1000;
    if (readyUs < 0 || readyUs > limitUs) {
        // Nothing arrives in time: the wait runs out and the read is cancelled.
        if (timeoutMs < 0)
            return HidIo::Failed; // nothing will ever come: the firmware answers only requests
        clock().sleepUs(limitUs - now);
        return HidIo::Timeout;
    }
    if (readyUs > now)
        clock().sleepUs(readyUs - now); // a report ready exactly at the deadline still completes

    std::vector<uint8_t> report;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked again after the sleep, since the board may have been removed or the handle
        // closed meanwhile.
        if (!boardOf(handle, nullptr))
            return HidIo::Failed; // pulled while waiting
    }
    {
        std::lock_guard<std::recursive_mutex> lock(board->mutex_);
        // Another reader of the same handle may have taken the reply during the sleep.
        if (board->pending_.empty())
            return HidIo::Failed;
        report = std::move(board->pending_.front().report);
        board->pending_.pop_front();
    }
    // A short buffer takes the report's head and the rest is lost; the log keeps the whole report.
    const size_t n = std::min(length, report.size());
    std::memcpy(buffer, report.data(), n);
    if (bytesRead)
        *bytesRead = n;
    logReport(id, SimLogEntry::InterruptIn, report.data(), report.size());
    return HidIo::Ok;
}

bool SimKit::getInputReport(int handle, uint8_t *buffer, size_t length)
{
    int id = 0;
    std::shared_ptr<SimBoard> board;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        board = boardOf(handle, &id);
    }
    if (!board || board->faults().transferFailure || length == 0)
        return false;
    std::vector<uint8_t> report;
    {
        std::lock_guard<std::recursive_mutex> lock(board->mutex_);
        // GET_REPORT is answered at once: an answer still being prepared is not there yet.
        if (board->pending_.empty() || board->pending_.front().readyUs > clock().nowUs())
            return false;
        report = std::move(board->pending_.front().report);
        board->pending_.pop_front();
    }
    const size_t n = std::min(length, report.size());
    std::memcpy(buffer, report.data(), n);
    logReport(id, SimLogEntry::ControlIn, report.data(), report.size());
    return true;
}

} // namespace platform
