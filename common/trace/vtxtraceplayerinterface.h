#pragma once

class QStandardItemModel;
class VTXCommunication;

// Plays the rows of a command program (Command, Register, Mask, Value, ...) through a
// communication object.
class VTXTracePlayerInterface
{
public:
    virtual ~VTXTracePlayerInterface() = default;

    virtual void playLine(int row) = 0;
    virtual void play() = 0;
    virtual void setModel(QStandardItemModel *model) = 0;
    virtual void setCommunication(VTXCommunication *comm) = 0;
    virtual void setVerify(bool verify) { this->verify = verify; }

    // Verify argument of Write and Modify rows.
    bool verify = false;
    // Not owned.
    QStandardItemModel *model = nullptr;
    // Not owned; null plays only the Delay rows.
    VTXCommunication *comm = nullptr;
};
