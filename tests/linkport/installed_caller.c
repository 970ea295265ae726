/* A program built only from `pkg-config --cflags --libs linkport`, linked against the installed
 * library, run on the simulated bridge board (QM58X_SIMULATED_KIT=bridge). */
#include <linkport.h>

#include <stdio.h>
#include <string.h>

/* Stops the run with exit status 1 at the first false condition and prints that condition's own
   source text, so the message names the call that failed. */
#define CHECK(x)                                                      \
    do {                                                              \
        if (!(x)) {                                                   \
            fprintf(stderr, "installed_caller: %s failed\n", #x);     \
            return 1;                                                 \
        }                                                             \
    } while (0)

/* Each check depends on the ones before it: the read of register 3 expects the 0x5A just written,
   and the read after the disconnect must answer LINKPORT_NOT_CONNECTED until the final connect
   restores the link. */
int main(void)
{
    unsigned char text[63];
    unsigned char value = 0;
    unsigned char block[100];
    unsigned char back[100];
    unsigned int adc = 0;

    CHECK(VTXusbIsConnected());
    CHECK(VTXusbFirmwareID(text) == LINKPORT_OK);
    printf("firmware: %s\n", (const char *)text);
    CHECK(VTXsetI2CDevAddr(0x20) == LINKPORT_OK);
    CHECK(VTXsetInterface(LINKPORT_INTERFACE_4) == LINKPORT_OK);
    CHECK(VTXwriteByte(3, 0x5A) == LINKPORT_OK);
    CHECK(VTXreadByte(3, &value) == LINKPORT_OK && value == 0x5A);
    for (int i = 0; i < 100; ++i)
        block[i] = (unsigned char)(i * 7);
    memset(back, 0, sizeof back);
    CHECK(VTXblkWrite(0x10, block, 100) == LINKPORT_OK);
    CHECK(VTXblkRead(0x10, back, 100) == LINKPORT_OK && memcmp(block, back, 100) == 0);
    /* 1023 is the largest value that fits in ten bits. */
    CHECK(VTXreadADC(0, &adc) == LINKPORT_OK && adc <= 1023);
    CHECK(VTXusbDisconnect() == LINKPORT_OK);
    CHECK(VTXreadByte(3, &value) == LINKPORT_NOT_CONNECTED);
    CHECK(VTXlinkportnect() == LINKPORT_OK && VTXusbIsConnected());
    return 0;
}
