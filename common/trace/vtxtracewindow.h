#pragma once

#include "ui_vtxtracewindow.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCloseEvent;
class QItemSelectionModel;
class QModelIndex;
class QStandardItemModel;
class RegisterMap;
class VTXCommunication;
class VTXTracePlayerInterface;
class VTXTraceSerializerInterface;

// The file dialogs and the message box of the window. They default to the toolkit's standard
// dialogs; tests put their own answers in.
struct VTXTraceWindowDialogs
{
    // (parent, caption, start folder, filter) -> chosen file, empty when cancelled.
    std::function<QString(QWidget *, const QString &, const QString &, const QString &)> getOpenFileName;
    std::function<QString(QWidget *, const QString &, const QString &, const QString &)> getSaveFileName;
    // (parent, title, text)
    std::function<void(QWidget *, const QString &, const QString &)> warning;

    VTXTraceWindowDialogs();
};

// The main program's trace window: the trace core's buffer, the command program, the register
// box and the player. Made once by the host, with no register map; it reaches a board while the
// host has handed it device access.
class VTXTraceWindow : public QWidget, public Ui_VTXTraceWindow
{
    Q_OBJECT

public:
    explicit VTXTraceWindow(RegisterMap *regMap);
    ~VTXTraceWindow() override;

    // Hands the register box, "Chip Status" and the player a communication object (not owned,
    // may be null) and the register list of "Chip Status" (the register map's registerAddresses;
    // an empty function leaves "Chip Status" disabled). The host hands over the active plugin's
    // and takes both away again before the plugin goes.
    void setDeviceAccess(VTXCommunication *communication, std::function<QList<quint8>()> registerAddresses);

    VTXCommunication *comm;
    QStandardItemModel *traceModel;
    QStandardItemModel *programModel;
    QItemSelectionModel *traceSelection;
    QItemSelectionModel *programSelection;
    VTXTraceSerializerInterface *serializer;
    VTXTracePlayerInterface *player;
    RegisterMap *regMap;
    QStringList headerLabels;
    // The register list of "Chip Status"; the window cannot ask a RegisterMap itself.
    std::function<QList<quint8>()> registerAddresses;
    VTXTraceWindowDialogs dialogs;

public slots:
    void addLog(QStringList texts);
    void on_pbCopyClipboard_clicked();
    void on_pbWriteRegister_clicked();
    void on_pbModifyRegister_clicked();
    void on_pbReadRegister_clicked();
    void on_stayOnTopCB_clicked(bool on);
    void on_pbLineUp_clicked(bool clicked);
    void on_pbLineDown_clicked(bool clicked);
    void on_pbClearTrace_clicked(bool on);
    void on_pbClearProgram_clicked(bool on);
    void on_pbAddDelay_clicked(bool clicked);
    void on_pbRun_clicked(bool clicked);
    void on_pbLoadProgram_clicked(bool clicked);
    void on_pbSaveTrace_clicked(bool clicked);
    void on_pbSaveProgram_clicked(bool clicked);
    void on_pbSaveChipStatus_clicked(bool clicked);
    void on_pbDeleteLine_clicked(bool clicked);
    void on_pbExport_pressed();
    void on_pbImport_pressed();
    void on_pbCopySelection_clicked(bool clicked);
    void on_sbTraceLevel_valueChanged(int value);
    void on_sbTraceBufferSize_valueChanged(int value);
    void rowsAboutToBeInserted(const QModelIndex &parent, int first, int last);
    void clearTrace();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The Register, Value and Mask boxes' number rule: 8 bits of the text in base 16 when it
    // holds "0x" or "Hex" is checked, else base 10; 0 when it does not convert.
    int boxBase(const QString &text) const;
    uchar boxNumber(const QString &text) const;
    // With a communication object: false, after a message naming the box, when the Register box
    // is no register number from 0 to 255 or the Value box (when used) does not convert.
    bool boxesAccepted(const QString &operation, bool withValue);
    // Appends a register box row to the program; a failed access leaves its error text in the
    // Status cell.
    void recordAccess(QStringList cells, int result);
    void saveModel(QStandardItemModel *model, const QString &caption, const QString &filter,
                   bool (VTXTraceSerializerInterface::*write)(QString, QStandardItemModel *));
    // Reads a chosen file into the program; a file that cannot be read is reported.
    void loadModel(const QString &caption, const QString &filter,
                   bool (VTXTraceSerializerInterface::*read)(QString, QStandardItemModel *));
    // A message with the serializer's reason for its last failure on a line of its own.
    QString withReason(const QString &text) const;
    void selectProgramRow(const QModelIndex &index);
};

// Appends one row of new cells, one per text, to the model.
void addProgramRow(QStandardItemModel *model, const QStringList &texts);
