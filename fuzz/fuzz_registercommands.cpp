// The register commands file of the register map's super-user dock. A file that does not load
// gives the text of its box and nothing else; one that loads gives one command per child of its
// root. The commands of such a file that "&Send" can take into the history must save, when Save
// lets them, to a file that loads back to the same commands.
#include "fuzzsupport.h"
#include "registersettings.h"

#include <QLatin1String>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::startGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<RegisterCommand> commands;
    QString failure;
    if (!RegisterSettings::readCommandsXml(bytes, &commands, &failure)) {
        FUZZ_CHECK(failure.startsWith(QLatin1String("Parse error at line ")) ||
                       failure == QLatin1String("The file is not a register commands file!"),
                   "a file that does not load without the text of its box");
        FUZZ_CHECK(commands.isEmpty(), "a file that does not load gives commands");
        return 0;
    }

    // What the history can hold: both texts set and a value that reads as a register value.
    QList<RegisterCommand> history;
    for (const RegisterCommand &command : std::as_const(commands)) {
        QString value = command.value;
        if (!command.address.isEmpty() && !value.isEmpty() && RegisterSettings::normaliseValue(value)) {
            const int number = value.toInt();
            FUZZ_CHECK(number >= 0 && number <= 255 && value == QString::number(number),
                       "a valid value that is not its decimal form");
            history.append(command);
        }
    }
    if (RegisterSettings::unsavableCommand(history) >= 0)
        return 0;
    QList<RegisterCommand> back;
    FUZZ_CHECK(RegisterSettings::readCommandsXml(RegisterSettings::writeCommandsXml(history), &back, &failure),
               "a saved file does not load");
    FUZZ_CHECK(back == history, "a saved file loads back to other commands");
    return 0;
}
