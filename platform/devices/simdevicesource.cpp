#include "simdevicesource.h"

#include "simkit/simkit.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace platform {

// What the kit's listener, called on any thread, may still reach after the source is gone.
struct SimDeviceSource::Shared
{
    std::mutex mutex;
    QObject *context = nullptr; // null once the source is being destroyed
};

namespace {

// One source of the process reads the control file, so a line is run once however many
// sources there are.
std::mutex controlMutex;
const SimDeviceSource *controlReader = nullptr;

DeviceInfo infoOf(DeviceClass deviceClass, const std::string &kitPath, uint16_t vendorId, uint16_t productId)
{
    DeviceInfo d;
    d.deviceClass = deviceClass;
    d.vendorId = vendorId;
    d.productId = productId;
    d.path = deviceInterfacePath(deviceClass, vendorId, productId, kitPath);
    if (deviceClass == DeviceClass::HidInterface)
        d.node = kitPath;
    return d;
}

} // namespace

SimDeviceSource::SimDeviceSource(SimKit &kit)
    : kit_(kit), shared_(std::make_shared<Shared>()), context_(new QObject)
{
    shared_->context = context_;
    controlPath_ = qEnvironmentVariable("QM58X_SIMULATED_KIT_CONTROL").toStdString();
    if (!controlPath_.empty())
        controlOffset_ = QFileInfo(QString::fromStdString(controlPath_)).size();
}

SimDeviceSource::~SimDeviceSource()
{
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->context = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(controlMutex);
        if (controlReader == this)
            controlReader = nullptr;
    }
    if (kitListener_)
        kit_.removeListener(kitListener_);
    delete context_; // drops the events still queued for it
}

std::vector<DeviceInfo> SimDeviceSource::present(DeviceClass deviceClass)
{
    std::vector<DeviceInfo> found;
    for (const HidInterfaceInfo &i : kit_.enumerate())
        found.push_back(infoOf(deviceClass, i.path, i.vendorId, i.productId));
    std::sort(found.begin(), found.end(), [](const DeviceInfo &a, const DeviceInfo &b) { return a.path < b.path; });
    return found;
}

void SimDeviceSource::pollControl()
{
    {
        std::lock_guard<std::mutex> lock(controlMutex);
        if (controlPath_.empty() || controlReader != this)
            return;
    }
    QFile file(QString::fromStdString(controlPath_));
    if (!file.open(QIODevice::ReadOnly))
        return; // not there (yet)
    if (file.size() < controlOffset_) {
        // Written anew: read from its start.
        controlOffset_ = 0;
        controlPartial_.clear();
    }
    if (!file.seek(controlOffset_))
        return;
    const QByteArray added = file.readAll();
    controlOffset_ += added.size();
    controlPartial_ += added.toStdString();
    size_t end;
    // Only whole lines: the rest waits for its line end.
    while ((end = controlPartial_.find('\n')) != std::string::npos) {
        const std::string line = controlPartial_.substr(0, end);
        controlPartial_.erase(0, end + 1);
        std::string message;
        if (!kit_.control(line, &message))
            std::fprintf(stderr, "QM58X_SIMULATED_KIT_CONTROL: %s\n", message.c_str());
    }
}

bool SimDeviceSource::startEvents()
{
    {
        std::lock_guard<std::mutex> lock(controlMutex);
        if (!controlPath_.empty() && !controlReader) {
            controlReader = this;
            auto *timer = new QTimer(context_);
            QObject::connect(timer, &QTimer::timeout, context_, [this] { pollControl(); });
            timer->start(200);
        }
    }
    if (!kitListener_) {
        std::shared_ptr<Shared> shared = shared_;
        kitListener_ = kit_.addListener([shared, this](const SimDeviceEvent &e) {
            const DeviceClass order[2] = {e.arrived ? DeviceClass::UsbDevice : DeviceClass::HidInterface,
                                          e.arrived ? DeviceClass::HidInterface : DeviceClass::UsbDevice};
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (!shared->context)
                return;
            for (DeviceClass c : order) {
                DeviceEvent event;
                event.device = infoOf(c, e.path, e.vendorId, e.productId);
                event.arrived = e.arrived;
                noteNode(event); // when it happens, not when the event loop brings it
                // Runs only while the context, and so the source, exists.
                QMetaObject::invokeMethod(
                    shared->context, [this, event] { deliver(event); }, Qt::QueuedConnection);
            }
        });
    }
    return true;
}

} // namespace platform
