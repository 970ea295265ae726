#pragma once

#include "registerdescription.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QShowEvent>
#include <QString>
#include <QTableWidgetItem>

#include <memory>

class QAction;
class QMenu;
class QMutex;
class RegisterSettingsDock;
class RegisterTable;
class VTXCommunication;

// The register map window: every register of the chip bit by bit, read out on demand, following
// every change the communication object reports, edited by bit toggles, typed values and the value
// dialog. Built by the shell per plugin activation; the communication object is not owned and the
// shell deletes the map before it.
class RegisterMap : public QMainWindow
{
    Q_OBJECT

public:
    // modeSource: an object with the signal modeChanged(bool), or null. descriptionFile is looked up
    // relative to the current folder. mutex: the read-out mutex, or null to make one. Throws the
    // description's error text (QString) when the file cannot be loaded.
    RegisterMap(QObject *modeSource, VTXCommunication *communication, const QString &descriptionFile,
                QMutex *mutex = nullptr);
    ~RegisterMap() override;

public slots:
    // Virtual in this order; the order is part of the class as other deliverables see it.
    virtual void onItemPressed(QTableWidgetItem *item);
    virtual void readOnce(bool doemit);
    virtual void onDataChanged(unsigned char reg, unsigned char subreg, bool isSubreg, unsigned char val);

    void readOnce();
    void onUpdateThreadChanged(QString regAddress, unsigned char regValue, bool isSubRegister,
                               unsigned char regSubaddress);
    void onItemChanged(int row, int column);
    void onItemDoubleClick(QTableWidgetItem *item);
    void onModeChanged(bool on);
    void changeValueBase();
    void stayOnTop(bool on);

protected slots:
    void showEvent(QShowEvent *event) override;

public:
    void saveAndClose();
    void saveWindowSettings();
    void restoreWindowSettings();
    // The low byte of each read-out entry's register, in read-out order.
    QList<unsigned char> registerAddresses() const;
    bool hasAddress(const QString &address) const;
    // Writes a row's register; read-only bits are left out of the write.
    void writeRegisterValue(const RegisterInfo &info, unsigned char value);
    // writeRegisterValue for the row with this address text, unless all its bits are read-only.
    void writeAddressValue(const QString &address, unsigned char value);

signals:
    void registerChanged(QString regAddress, unsigned char regValue, bool isSubRegister, unsigned char regSubAddress);
    void readOnceFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class OwnChange;

    void createActions();
    // A bit toggle's or a typed value's write: sub-register rows through their control register.
    int writeRow(const RegisterInfo &info, unsigned char value);
    // Shows the row's last known value again, bit cells included.
    void restoreRow(int row);
    void editRowValue(int row);

    VTXCommunication *communication;
    std::unique_ptr<RegisterDescription> description;
    ReadoutList readout;
    RegisterTable *table = nullptr;
    bool verifyWrites = false;
    QMutex *readoutMutex = nullptr;
    bool ownsMutex = false;
    // Watched, so that the map never holds a dock that has gone.
    QPointer<RegisterSettingsDock> dock;
    int lastChangedColumn = 0;

    QMenu *fileMenu = nullptr;
    QMenu *viewMenu = nullptr;
    QAction *readoutAct = nullptr;
    QAction *valueBaseAct = nullptr;
    QAction *stayOnTopAct = nullptr;

    // Above 0 while the map itself changes its table: such changes are never the user's edits.
    int ownChanges = 0;
    // The value each row showed last, to put a row back after a refused or failed edit.
    QList<int> shownValues;
    // The button of the mouse press the table is handling; none outside a press.
    Qt::MouseButton pressedButton = Qt::NoButton;
};
