#pragma once

#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QSize>
#include <QString>
#include <QWidget>

class QPushButton;
class QTableWidget;
class RegisterMap;

// One register command: the address and the value texts as the user typed them.
struct RegisterCommand
{
    QString address;
    QString value;

    bool operator==(const RegisterCommand &other) const
    {
        return address == other.address && value == other.value;
    }
};

// The content of the register commands dock: commands being edited (pending), those already sent
// (history), and the register commands file the history is saved to and pending lists are loaded
// from. Every write goes through the map, which owns the dock and with it this widget.
class RegisterSettings : public QWidget
{
    Q_OBJECT

public:
    explicit RegisterSettings(RegisterMap *map, QWidget *parent = nullptr);

    // The current width and a height of 250.
    QSize sizeHint() const override;

    // A value text: "0x" and hexadecimal digits, or decimal, reading 0 to 255. A valid text is
    // replaced by its decimal form.
    static bool normaliseValue(QString &value);
    // An address text: the register number by the value rule, the part from the first "-" on
    // as typed; valid only when the result is an address of the map's register description.
    bool normaliseAddress(QString &address) const;

    // The register commands file: no declaration, 4 spaces a level, one "command" per command.
    static QByteArray writeCommandsXml(const QList<RegisterCommand> &commands);
    // Every child node of the "register_commands" root gives one command (its "address"
    // attribute and its text; a node that is no element gives an empty one). On failure,
    // *failure is the text to show.
    static bool readCommandsXml(const QByteArray &bytes, QList<RegisterCommand> *commands, QString *failure);
    // The first command holding a text that an XML file cannot carry, or -1.
    static int unsavableCommand(const QList<RegisterCommand> &commands);

public slots:
    void addBtnReleased();
    void sendBtnReleased();
    void loadBtnReleased();
    void saveBtnReleased();

private:
    enum Column { AddressColumn, ValueColumn };

    void appendPendingRow(const QString &address = QString(), const QString &value = QString());
    void appendHistoryRow(const QString &address, const QString &value);
    QList<RegisterCommand> historyCommands() const;
    // The dialogs run while the event loop goes on: the board, and with it the map and this
    // widget, can go while one is open. Callers check for that before they go on.
    QString askFileName(const QString &title, bool save);
    void showBox(QMessageBox::Icon icon, const QString &title, const QString &text);

    RegisterMap *map;
    QTableWidget *historyTable = nullptr;
    QTableWidget *pendingTable = nullptr;
    QPushButton *addBtn = nullptr;
    QPushButton *loadBtn = nullptr;
    QPushButton *saveBtn = nullptr;
    QPushButton *sendBtn = nullptr;
};
