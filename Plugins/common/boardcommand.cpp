#include "boardcommand.h"

#include "hexdigit.h"
#include "vtxcommunication.h"

#include <QLabel>
#include <QMutex>
#include <QMutexLocker>

QMutex &commandMutex()
{
    // Hidden visibility keeps one per plugin library even though every plugin links this code.
    static QMutex mutex;
    return mutex;
}

namespace {

// The command byte of a command text is upper-case; its arguments are lower-case.
QString upperHexByte(unsigned char value)
{
    return QStringLiteral("%1").arg(uint(value), 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString BoardCommand::lowerHexByte(unsigned char value)
{
    return QString::number(value, 16).rightJustified(2, QLatin1Char('0'));
}

QString BoardCommand::lowerHexWord(quint16 value)
{
    return QString::number(value, 16).rightJustified(4, QLatin1Char('0'));
}

QString BoardCommand::command(unsigned char command, const QString &argumentDigits)
{
    return QLatin1String("SetOutputReport_Interrupt(00") + upperHexByte(command) + argumentDigits + QLatin1Char(')');
}

QString BoardCommand::byteCommand(unsigned char c, unsigned char argument)
{
    return command(c, lowerHexByte(argument));
}

QString BoardCommand::wordCommand(unsigned char c, quint16 argument)
{
    return command(c, lowerHexWord(argument));
}

QString BoardCommand::queryText(unsigned char command)
{
    return QLatin1String("SetOutputGetInputCombinationReport_Interrupt(00") + upperHexByte(command) +
           QLatin1String(")(00)");
}

int BoardCommand::replyByte(const QString &answer, int k)
{
    if (k < 0 || 2 * k + 1 >= answer.size())
        return -1;
    const int high = hexDigitValue(answer.at(2 * k));
    const int low = hexDigitValue(answer.at(2 * k + 1));
    if (high < 0 || low < 0)
        return -1;
    return high * 16 + low;
}

int BoardCommand::replyWord(const QString &answer, int k)
{
    const int high = replyByte(answer, k);
    const int low = replyByte(answer, k + 1);
    if (high < 0 || low < 0)
        return -1;
    return high * 256 + low;
}

QString BoardCommand::versionText(const QString &answer)
{
    QString version;
    for (int k = 2;; ++k) {
        const int b = replyByte(answer, k);
        if (b <= 0)
            break;
        version += QChar::fromLatin1(char(b));
    }
    return version;
}

int BoardCommand::send(VTXCommunication *comm, int board, const QString &text)
{
    if (board != AnyBoard && comm->boardKind != board)
        return 0; // skipped, not queued
    QString answer;
    return comm->sendCommand(text, &answer);
}

int BoardCommand::sendQuery(VTXCommunication *comm, int board, unsigned char command, QString *answer)
{
    answer->clear();
    const auto gateOpen = [&] { return board == AnyBoard || comm->boardKind == board; };
    if (!gateOpen())
        return 0;
    if (!comm->isConnected()) {
        // Connecting inside sendCommand would emit connectionChanged(true) while the mutex is
        // held, and the identification it starts would wait on it for ever.
        if (const int r = comm->connectDevice())
            return r;
        if (!comm->isConnected())
            return VTXCommunication::ConnectionError;
        // The identification that the connection ran may have named another board.
        if (!gateOpen())
            return 0;
    }
    QMutexLocker lock(&commandMutex());
    return comm->sendCommand(queryText(command), answer);
}

bool BoardCommand::identify(VTXCommunication *comm, bool connected, int board, QLabel *versionLabel)
{
    if (!connected) {
        comm->boardKind = NoBoard;
        versionLabel->clear();
        return false;
    }
    QString answer;
    sendQuery(comm, AnyBoard, Identify, &answer); // the result is not used: an empty reply says it
    if (answer.isEmpty())
        return false;
    versionLabel->setText(QLatin1String("Firmware Version: ") + versionText(answer));
    const int letter = board == ReceiverBoard ? 'R' : board == TransmitterBoard ? 'T' : -1;
    if (replyByte(answer, 2) != letter)
        return false;
    comm->boardKind = board;
    return true;
}
