/* Loads the built liblinkport the way any C program would, with dlopen, and checks what a
 * caller sees right after the load: dlopen_linkport <library> absent|bridge. With "absent" no
 * board is there: the load still succeeds and the library answers "not connected". With "bridge"
 * (QM58X_SIMULATED_KIT=bridge) the load itself has opened the board. A real bridge board that
 * answers the load in "absent" makes the run a skip (exit 77), not a failure. */
#include "linkport.h"

#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

static const char *const exports[24] = {
    "VTXlinkportnect", "VTXusbDisconnect", "VTXusbIsConnected", "VTXusbFirmwareID",
    "VTXusbDebugMsg", "VTXsetI2CDevAddr", "VTXsetInterface", "VTXwriteByte",
    "VTXreadByte", "VTXblkWrite", "VTXblkRead", "VTXreadADC",
    "VTXreadPort", "VTXwritePort", "VTXsetPortAsInput", "VTXsetPortAsOutput",
    "VTXgetPortDirection", "VTX_SWI_Write_EN1", "VTX_SWI_Write_EN2", "VTX_SWI_Write_Address",
    "VTX_SWI_FLASH", "VTXFusePPTrim", "VTXReadSRAM", "VTXsendPacket",
};

static int failures = 0;

static void check(int ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "dlopen_linkport: %s\n", what);
        ++failures;
    }
}

/* The sysfs file of a USB device holds one id in hex; 0 when unreadable. */
static unsigned readId(const char *device, const char *file)
{
    char path[512];
    unsigned id = 0;
    snprintf(path, sizeof path, "/sys/bus/usb/devices/%s/%s", device, file);
    FILE *f = fopen(path, "r");
    if (!f)
        return 0;
    if (fscanf(f, "%x", &id) != 1)
        id = 0;
    fclose(f);
    return id;
}

/* Whether a real bridge board is on the bus, asked of the kernel rather than of the library, so
 * a library that claims a board where there is none still fails. */
static int bridgeOnBus(void)
{
    DIR *dir = opendir("/sys/bus/usb/devices");
    if (!dir)
        return 0;
    int found = 0;
    for (struct dirent *e; !found && (e = readdir(dir)) != NULL;)
        found = e->d_name[0] != '.' && readId(e->d_name, "idVendor") == 0x0547
                && readId(e->d_name, "idProduct") == 0x2131;
    closedir(dir);
    return found;
}

/* The function of the given prototype, looked up by name. */
#define FIND(handle, name) ((__typeof__(name) *)dlsym(handle, #name))

int main(int argc, char **argv)
{
    if (argc != 3 || (strcmp(argv[2], "absent") != 0 && strcmp(argv[2], "bridge") != 0)) {
        fprintf(stderr, "usage: dlopen_linkport <library> absent|bridge\n");
        return 2;
    }
    const int bridge = strcmp(argv[2], "bridge") == 0;
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "dlopen_linkport: the load failed: %s\n", dlerror());
        return 1;
    }
    for (int i = 0; i < 24; ++i)
        if (!dlsym(lib, exports[i])) {
            fprintf(stderr, "dlopen_linkport: %s is not exported\n", exports[i]);
            ++failures;
        }

    __typeof__(VTXlinkportnect) *connect = FIND(lib, VTXlinkportnect);
    __typeof__(VTXusbDisconnect) *disconnect = FIND(lib, VTXusbDisconnect);
    __typeof__(VTXusbIsConnected) *isConnected = FIND(lib, VTXusbIsConnected);
    __typeof__(VTXusbFirmwareID) *firmwareId = FIND(lib, VTXusbFirmwareID);
    __typeof__(VTXsetInterface) *setInterface = FIND(lib, VTXsetInterface);
    __typeof__(VTXwriteByte) *writeByte = FIND(lib, VTXwriteByte);
    __typeof__(VTXreadByte) *readByte = FIND(lib, VTXreadByte);
    if (!connect || !disconnect || !isConnected || !firmwareId || !setInterface || !writeByte || !readByte) {
        fprintf(stderr, "dlopen_linkport: functions missing\n");
        return 1;
    }

    unsigned char text[63];
    unsigned char value = 0x77;
    memset(text, 0xEE, sizeof text);
    if (!bridge && isConnected() && bridgeOnBus()) {
        disconnect();
        dlclose(lib);
        printf("dlopen_linkport: skipped: a real bridge board is plugged in and answered the load\n");
        return 77;
    }
    if (!bridge) {
        check(!isConnected(), "connected with no board present");
        check(firmwareId(text) == LINKPORT_NOT_CONNECTED && text[0] == 0xEE, "firmware id without a board");
        check(readByte(3, &value) == LINKPORT_NOT_CONNECTED && value == 0x77, "register read without a board");
        check(connect() == LINKPORT_OPEN_FAILED, "a connect without a board succeeded");
        check(setInterface(LINKPORT_INTERFACE_6) == 0 && readByte(3, &value) == 0 && value == 0x77,
              "a read with a selector it does not take");
    } else {
        check(isConnected(), "the load did not open the simulated board");
        check(firmwareId(text) == 0 && text[0] != 0 && memchr(text, 0, sizeof text) != NULL, "firmware id");
        check(writeByte(3, 0x5A) == 0 && readByte(3, &value) == 0 && value == 0x5A, "register write and read");
        check(connect() == 0 && isConnected(), "connect again");
    }
    check(disconnect() == 0 && !isConnected(), "disconnect");
    check(disconnect() == 0, "disconnect twice");
    check(dlclose(lib) == 0, "the unload failed");
    return failures ? 1 : 0;
}
