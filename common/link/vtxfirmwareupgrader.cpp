/*
 * Flashes a firmware image through a VTXBootloader: it connects with retries, erases the image's
 * length at the start address, programs the image block by block and then starts the application.
 * Each step prints its progress to stdout. Every exit goes through finish, which records the code
 * and emits updateFinished, and every exit after a successful connect closes the connection.
 */
#include "vtxfirmwareupgrader.h"

#include "clock.h"
#include "vtxbootloader.h"

#include <QFile>

#include <cstdio>
#include <memory>
#include <new>

namespace {

void say(const char *text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

} // namespace

VTXFirmwareUpgrader::VTXFirmwareUpgrader(VTXBootloader *bootloader)
    : bootloader(bootloader), startAddress(0), resultCode(0)
{
}

VTXFirmwareUpgrader::~VTXFirmwareUpgrader() = default;

void VTXFirmwareUpgrader::upgradeSlot()
{
    // Takes the file and address from the members, so both must be set before the slot runs.
    doUpgrade(firmwareFile, startAddress);
}

int VTXFirmwareUpgrader::finish(int code)
{
    resultCode = code;
    emit updateFinished(code);
    return code;
}

int VTXFirmwareUpgrader::doUpgrade(QString filename, int address)
{
    // The board needs a moment to come back as its bootloader.
    bool connected = false;
    // Sleeps after each failed attempt, the last one included, so a board that never appears costs
    // ConnectAttempts waits.
    for (int attempt = 0; attempt < ConnectAttempts && !connected; ++attempt) {
        connected = bootloader->openConnection() == 0;
        if (!connected)
            platform::clock().sleepMs(ConnectRetryMs);
    }
    if (!connected) {
        say("Error: Connection to Bootloader could not be established.\n");
        return finish(NoConnection); // nothing was opened, nothing to close
    }

    QFile file(filename);
    const int blockSize = bootloader->maxBlockSize();
    // A non-positive block size takes the same path as a failed allocation and finishes with
    // NoMemory.
    std::unique_ptr<uchar[]> buffer(blockSize > 0 ? new (std::nothrow) uchar[size_t(blockSize)] : nullptr);
    if (!buffer) {
        say("Error: Can't alloc buffer!\n");
        bootloader->closeConnection();
        return finish(NoMemory);
    }
    if (!file.open(QIODevice::ReadOnly)) {
        say("Error: Can't open file\n");
        buffer.reset();
        bootloader->closeConnection();
        return finish(CannotReadFile);
    }

    const qint64 size = file.size();
    say("Erasing flash ... ");
    // The erase length is the file's byte count cast to int, whereas the program address advances
    // in addressUnit steps.
    if (bootloader->eraseFlash(address, int(size)) != 0) {
        say("FAILED!\n");
        buffer.reset();
        file.close();
        bootloader->closeConnection();
        return finish(EraseFailed);
    }
    say("OK!\n");
    say("Programming flash\n");

    long written = 0;
    qint64 total = 0;
    long blocks = 0;
    while (!file.atEnd()) {
        const qint64 n = file.read(reinterpret_cast<char *>(buffer.get()), blockSize);
        if (n < 0) {
            // An image that cannot be read on would never reach its end.
            say("FAILED!\n");
            buffer.reset();
            file.close();
            bootloader->closeConnection();
            return finish(CannotReadFile);
        }
        total += n;
        say(".");
        // One dot per block, with a line break after every 80 blocks.
        if (++blocks % 80 == 0)
            say("\n");
        const int r = bootloader->programFlash(buffer.get(), address, int(n));
        // Progress is the share of bytes read so far: 560 of 1000 bytes gives 56. It is emitted
        // before the block's result is checked, so a failing block still reports it.
        emit updateProgress(int(double(total) * 100.0 / double(size)));
        if (r != 0) {
            say("FAILED!\n");
            buffer.reset();
            file.close();
            bootloader->closeConnection();
            return finish(ProgramFailed);
        }
        written += long(n);
        // Addresses count in address units, not bytes: 56 bytes with addressUnit 2 move the
        // address on by 28.
        address += int(n) / bootloader->addressUnit();
    }

    std::printf("\nDone! Successfully wrote %ld bytes\n", written);
    say("Starting flashed application ... ");
    // With PicUSBBootloader this never fails, since its startApplication always returns 0.
    if (bootloader->startApplication() != 0) {
        say("FAILED!\n");
        buffer.reset();
        file.close();
        bootloader->closeConnection();
        return finish(StartFailed);
    }
    buffer.reset();
    file.close();
    bootloader->closeConnection();
    say("OK!\n");
    return finish(Success);
}
