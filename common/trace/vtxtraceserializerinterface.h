#pragma once

#include <QString>

class QStandardItemModel;

// Writes the rows of a six-column table (Command, Register, Mask, Value, Status, Comment) to a
// file and reads files back into such a table. Readers append to the rows already there.
// Each operation returns true when the whole file was written or read.
class VTXTraceSerializerInterface
{
public:
    virtual ~VTXTraceSerializerInterface() = default;

    // The LogFile XML document.
    virtual bool saveLog(QString fileName, QStandardItemModel *model) = 0;
    // The semicolon text form.
    virtual bool saveText(QString fileName, QStandardItemModel *model) = 0;
    // The command script.
    virtual bool exportScript(QString fileName, QStandardItemModel *model) = 0;
    virtual bool loadLog(QString fileName, QStandardItemModel *model) = 0;
    virtual bool loadText(QString fileName, QStandardItemModel *model) = 0;
    virtual bool importScript(QString fileName, QStandardItemModel *model) = 0;

    // Why the last operation returned false, for the user; empty after one that succeeded.
    virtual QString errorString() const = 0;
};
