#pragma once

#include <QString>

class QLabel;
class QMutex;
class VTXCommunication;

// The plugin's command mutex: one per plugin library, created at first use and kept until the
// process ends. BoardCommand::sendQuery holds it around each board query whose reply is read;
// nothing else may hold it while calling into this class (it is not recursive).
QMutex &commandMutex();

// The board command protocol the plugin tabs share: command texts, reply decoding, the gate on
// VTXCommunication::boardKind and the board identification.
class BoardCommand
{
public:
    // Values of VTXCommunication::boardKind, and AnyBoard for commands that are never gated.
    enum Board { AnyBoard = -1, NoBoard = 0, ReceiverBoard = 1, TransmitterBoard = 2 };

    // Command bytes. 0x05 to 0x08 mean different things on the two boards.
    enum : unsigned char {
        Identify = 0x03,          // both boards; reply byte 2 'R' or 'T', then the version
        EnterBootloader = 0xEB,   // both boards, argument 00

        ReceiverAction = 0x05,    // 00 clear wake, 01 reset RSSI, 02 calibrate over SPI,
                                  // 03 clear false wake-up, 04 preset default, 05 calibrate LC
        ResonanceMeasure = 0x06,  // 0N start on channel N, 00 stop
        ResonanceCount = 0x07,    // query: bytes 3..4 the count
        ReceiverStore = 0x08,     // 00

        TransmitterSettings = 0x04, // query: the settings record
        CarrierBurst = 0x05,      // 16-bit carrier cycles
        PreambleSymbols = 0x06,   // 16-bit count
        SymbolRate = 0x07,        // 16-bit code
        PatternLength = 0x08,     // 10 16 bit, 20 32 bit
        PatternMode = 0x09,       // 00 single, 01 double
        WakeupPattern = 0x0A,     // eight bytes, one chip nibble each
        Buzzer = 0x0B,            // 01 on, 00 off
        BuzzerState = 0x0C,       // query: byte 2, 0 off
        TransmitterStore = 0x0D,  // 00
        TransmitterRestore = 0x0E // 00
    };

    // ---- texts ----
    // "SetOutputReport_Interrupt(00" + the command byte in upper-case hex + argumentDigits + ")".
    static QString command(unsigned char command, const QString &argumentDigits = QString());
    // A command with one byte or one 16-bit argument, in lower-case hex.
    static QString byteCommand(unsigned char command, unsigned char argument);
    static QString wordCommand(unsigned char command, quint16 argument);
    // "SetOutputGetInputCombinationReport_Interrupt(00" + command byte + ")(00)".
    static QString queryText(unsigned char command);
    // Lower-case hex, left-padded with "0" to 2 or 4 digits.
    static QString lowerHexByte(unsigned char value);
    static QString lowerHexWord(quint16 value);

    // ---- replies (hex text, two characters per byte, byte 0 the report id) ----
    // Byte k, or -1 when the reply does not hold it as two hex digits.
    static int replyByte(const QString &answer, int k);
    // Bytes k and k + 1, high byte first, or -1.
    static int replyWord(const QString &answer, int k);
    // The firmware version of an identification reply: bytes from 2 on as Latin-1 characters,
    // up to a 00 byte or the end of the reply.
    static QString versionText(const QString &answer);

    // ---- sending ----
    // Sends a command whose reply is not read, when boardKind is board (or board is AnyBoard);
    // otherwise sends nothing. The result of sendCommand, 0 when skipped.
    static int send(VTXCommunication *comm, int board, const QString &command);
    // Sends a query and reads its reply into answer (emptied first), when boardKind is board (or
    // board is AnyBoard). A disconnected object is connected first, outside the command mutex:
    // the connectionChanged(true) that emits runs the tabs' identification, which takes the
    // mutex itself; the gate is checked again after it. Only then is the mutex locked around the
    // transfer. The result of sendCommand; the connect's result when it fails; 0 when skipped.
    static int sendQuery(VTXCommunication *comm, int board, unsigned char command, QString *answer);

    // A tab's onConnectionChanged, the part both tabs share. On false: boardKind := 0 and the
    // label cleared. On true: the identification query; an empty reply changes nothing, any
    // other shows "Firmware Version: " + the version, and when byte 2 names the tab's board
    // ('R' for ReceiverBoard, 'T' for TransmitterBoard) boardKind := board and the result is
    // true: the tab then brings itself to the front and refreshes.
    static bool identify(VTXCommunication *comm, bool connected, int board, QLabel *versionLabel);
};
