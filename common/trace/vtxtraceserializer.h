#pragma once

#include "vtxtraceserializerinterface.h"

#include <QObject>

// Writers go through QSaveFile, so a failed save leaves the previous file as it was. Files are
// written as UTF-8 and read as UTF-8, or as Latin-1 when they are not valid UTF-8 (older files
// were written in the local 8-bit encoding).
class VTXTraceSerializer : public QObject, public VTXTraceSerializerInterface
{
public:
    bool saveLog(QString fileName, QStandardItemModel *model) override;
    bool saveText(QString fileName, QStandardItemModel *model) override;
    bool exportScript(QString fileName, QStandardItemModel *model) override;
    bool loadLog(QString fileName, QStandardItemModel *model) override;
    bool loadText(QString fileName, QStandardItemModel *model) override;
    bool importScript(QString fileName, QStandardItemModel *model) override;
};
