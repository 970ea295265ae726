#include "vtxstandardtraceplayer.h"

#include "clock.h"
#include "shortnumber.h"
#include "vtxcommunication.h"

#include <QStandardItem>
#include <QStandardItemModel>

#include <algorithm>

namespace {

enum Column { Command, Register, Mask, Value, Status };

QString cellText(const QStandardItemModel *model, int row, int column)
{
    const QStandardItem *item = model->item(row, column);
    return item ? item->text() : QString();
}

// Text that does not convert, or does not fit 16 signed bits, counts as 0.
short number(const QString &text, int base)
{
    return shortNumber(text, base).value_or(0);
}

uchar byteOf(const QString &text)
{
    return uchar(number(text, 16) & 0xFF);
}

// The Status of a row that was not sent because a cell does not convert.
QString invalidText(int column)
{
    return column == Register ? QStringLiteral("Invalid Register") : QStringLiteral("Invalid Value");
}

void setStatus(QStandardItemModel *model, int row, const QString &text)
{
    if (QStandardItem *item = model->item(row, Status))
        item->setText(text);
    else
        model->setItem(row, Status, new QStandardItem(text));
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
    const bool read = command == QLatin1String("Read");
    if (!read && command != QLatin1String("Write") && command != QLatin1String("Modify"))
        return;

    // A typo must not become register 0 or the value 0 on the board.
    int invalid = -1;
    if (!shortNumber(cellText(model, row, Register), 16))
        invalid = Register;
    else if (!read && !shortNumber(cellText(model, row, Value), 16))
        invalid = Value;
    if (invalid >= 0) {
        setStatus(model, row, invalidText(invalid));
        return;
    }
    // The mark of an earlier run goes once the row plays; other Status texts are the row's own.
    const QString status = cellText(model, row, Status);
    if (status == invalidText(Register) || status == invalidText(Value))
        setStatus(model, row, QString());

    if (read) {
        uchar value = 0;
        comm->readRegister(reg, &value, true, 1);
    } else if (command == QLatin1String("Write")) {
        comm->writeRegister(reg, byteOf(cellText(model, row, Value)), verify, true, 1);
    } else {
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
