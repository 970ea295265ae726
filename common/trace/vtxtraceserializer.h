#pragma once

#include "vtxtraceserializerinterface.h"

#include <QObject>

// Writers go through QSaveFile, so a failed save leaves the previous file as it was. Files are
// written as UTF-8. A LogFile is read with the encoding its bytes name (parseXmlDocument); the
// text forms are read as UTF-8, or as Latin-1 when they are not valid UTF-8 (older files were
// written in the local 8-bit encoding).
//
// saveLog refuses a table that a LogFile cannot hold (see logFileCannotHold) before it opens the
// file, so every LogFile it writes loads back with the same texts.
class VTXTraceSerializer : public QObject, public VTXTraceSerializerInterface
{
public:
    bool saveLog(QString fileName, QStandardItemModel *model) override;
    bool saveText(QString fileName, QStandardItemModel *model) override;
    bool exportScript(QString fileName, QStandardItemModel *model) override;
    bool loadLog(QString fileName, QStandardItemModel *model) override;
    bool loadText(QString fileName, QStandardItemModel *model) override;
    bool importScript(QString fileName, QStandardItemModel *model) override;
    QString errorString() const override;

    // Why a LogFile cannot hold the texts of the table (the first cell, in row order, that it
    // cannot hold, named by row from 1 and by column name); empty when it can hold them all.
    static QString logFileCannotHold(const QStandardItemModel *model);

private:
    QString error;
};
