#include "vtxstandardtraceplayer.h"

#include "clock.h"
#include "vtxcommunication.h"

#include <QStandardItem>
#include <QStandardItemModel>

#include <algorithm>

namespace {

enum Column { Command, Register, Mask, Value };

QString cellText(const QStandardItemModel *model, int row, int column)
{
    const QStandardItem *item = model->item(row, column);
    return item ? item->text() : QString();
}

// Text that does not convert, or does not fit 16 signed bits, counts as 0.
short number(const QString &text, int base)
{
    bool ok = false;
    const short n = text.toShort(&ok, base);
    return ok ? n : 0;
}

uchar byteOf(const QString &text)
{
    return uchar(number(text, 16) & 0xFF);
}

} // namespace

VTXStandardTracePlayer::VTXStandardTracePlayer(QObject *parent)
    : QObject(parent)
{
}

void VTXStandardTracePlayer::playLine(int row)
{
    if (!model || row < 0 || row >= model->rowCount())
        return;

    const QString command = cellText(model, row, Command);
    const uchar reg = byteOf(cellText(model, row, Register));
    if (command == QLatin1String("Delay")) {
        // A negative wait would become a huge unsigned sleep: it waits nothing.
        const int wait = std::clamp(int(number(cellText(model, row, Value), 10)), 0, maxDelayMs);
        if (wait > 0)
            platform::clock().sleepMs(wait);
        return;
    }
    if (!comm)
        return;
    if (command == QLatin1String("Read")) {
        uchar value = 0;
        comm->readRegister(reg, &value, true, 1);
    } else if (command == QLatin1String("Write")) {
        comm->writeRegister(reg, byteOf(cellText(model, row, Value)), verify, true, 1);
    } else if (command == QLatin1String("Modify")) {
        comm->modifyRegister(reg, byteOf(cellText(model, row, Mask)), byteOf(cellText(model, row, Value)), verify,
                             true, 1);
    }
}

void VTXStandardTracePlayer::play()
{
    if (!model)
        return;
    const int rows = model->rowCount();
    for (int row = 0; row < rows; ++row)
        playLine(row);
}

void VTXStandardTracePlayer::setModel(QStandardItemModel *model)
{
    this->model = model;
}

void VTXStandardTracePlayer::setCommunication(VTXCommunication *comm)
{
    this->comm = comm;
}
