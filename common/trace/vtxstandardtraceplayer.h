#pragma once

#include "vtxtraceplayerinterface.h"

#include <QObject>

// Register, Mask and Value cells are read as hexadecimal, the Value of a Delay row as decimal
// milliseconds (0 to 1000). Results of the register operations are not looked at: a failing
// row does not stop a run. A row whose Register or Value does not convert is not sent; its
// Status becomes "Invalid Register" or "Invalid Value" until it plays.
class VTXStandardTracePlayer : public QObject, public VTXTracePlayerInterface
{
    Q_OBJECT

public:
    explicit VTXStandardTracePlayer(QObject *parent = nullptr);

    void playLine(int row) override;
    void play() override;
    void setModel(QStandardItemModel *model) override;
    void setCommunication(VTXCommunication *comm) override;

    // Longest wait of one Delay row, in milliseconds.
    static constexpr int maxDelayMs = 1000;
};
