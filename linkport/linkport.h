/*
 * linkport: plain C functions that reach the older USB bridge board (an EZ-USB board, USB id
 * 0x0547/0x2131) with 64-byte request and reply packets over its bulk pipes.
 *
 * Loading the library already opens the board; it loads with or without one. Every function but
 * VTXusbIsConnected returns one of the codes below, 0 meaning success. Single outputs (a value,
 * a text, a direction) are written only when the function returns 0; block and SRAM reads fill
 * their data chunk by chunk as the replies arrive. A transfer the board does not complete within
 * 5 s fails; as replies carry no sequence number, after a failed or cut read the next request
 * first takes the replies still waiting on the reply pipe.
 *
 * The device address, the interface selector and the open device are shared by the whole
 * process, without a lock: a caller that uses linkport from several threads serialises its
 * calls. Every call blocks until its transfers end.
 *
 * The functions are declared in their export order (1 to 24); linkport.map keeps the same order.
 */
#ifndef LINKPORT_H
#define LINKPORT_H

#include <stdbool.h>
#include <stdint.h>

#if defined(__GNUC__)
#define LINKPORT_API __attribute__((visibility("default")))
#else
#define LINKPORT_API
#endif

/* Both enumerations travel as one 32-bit value; C++ sees them with that base type, so every
 * 32-bit value is one of theirs. */
#ifdef __cplusplus
#define LINKPORT_ENUM_BASE : int32_t
extern "C" {
#else
#define LINKPORT_ENUM_BASE
#endif

/* Result codes. */
enum {
    LINKPORT_OK = 0,             /* success, also a register function with an Interface outside its set */
    LINKPORT_WRONG_ECHO = 1,     /* the reply does not start with the request's command byte */
    LINKPORT_OPEN_FAILED = 2,    /* VTXlinkportnect: no board, or its interface or pipes could not be set up */
    LINKPORT_NOT_CONNECTED = 3,  /* no board open */
    LINKPORT_WRITE_FAILED = 4,   /* the request could not be sent, or the reply pipe would not empty before it */
    LINKPORT_READ_FAILED = 5,    /* no reply, or one too short for what the function takes from it */
    LINKPORT_BAD_BUFFER = 6      /* VTXsendPacket: a missing buffer or a length out of range */
};

/* The interface selector: which register command the register and block functions send.
 *            command  VTXwriteByte  VTXreadByte  VTXblkWrite  VTXblkRead
 *   0        0x02     yes           yes          yes          yes
 *   1        0xC3     yes           yes          -            -
 *   2        none     -             -            -            -
 *   3        0x0D     -             -            yes          yes
 *   4        0x0F     yes           yes          yes          yes
 *   5        0xC4     yes           yes          yes          yes
 *   6        0xC6     yes           -            yes          -
 * A function called with a selector it does not accept returns 0 and sends nothing. */
typedef enum Interface LINKPORT_ENUM_BASE {
    LINKPORT_INTERFACE_0 = 0,
    LINKPORT_INTERFACE_1 = 1,
    LINKPORT_INTERFACE_2 = 2,
    LINKPORT_INTERFACE_3 = 3,
    LINKPORT_INTERFACE_4 = 4,
    LINKPORT_INTERFACE_5 = 5,
    LINKPORT_INTERFACE_6 = 6,
    LINKPORT_INTERFACE_32BIT = 0x7FFFFFFF
} Interface;

/* A port of the board's controller, by the board's own number; only the low 8 bits are sent. */
typedef enum Port LINKPORT_ENUM_BASE {
    LINKPORT_PORT_A = 0,
    LINKPORT_PORT_B = 1,
    LINKPORT_PORT_C = 2,
    LINKPORT_PORT_32BIT = 0x7FFFFFFF
} Port;

#ifdef __cplusplus
static_assert(sizeof(Interface) == 4 && sizeof(Port) == 4, "linkport enumerations are 32-bit");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(Interface) == 4 && sizeof(Port) == 4, "linkport enumerations are 32-bit");
#endif

/*  1 */ LINKPORT_API int VTXlinkportnect(void); /* (re)open the board: 0 or 2; closes an open one first */
/*  2 */ LINKPORT_API int VTXusbDisconnect(void); /* close the board if open; always 0 */
/*  3 */ LINKPORT_API bool VTXusbIsConnected(void); /* true when a status request is answered */
/*  4 */ LINKPORT_API int VTXusbFirmwareID(unsigned char *text); /* text: 63 bytes, zero-terminated */
/*  5 */ LINKPORT_API int VTXusbDebugMsg(unsigned char *text); /* text: 63 bytes, zero-terminated */
/*  6 */ LINKPORT_API int VTXsetI2CDevAddr(unsigned char address); /* always 0 */
/*  7 */ LINKPORT_API int VTXsetInterface(Interface interface); /* stored as given; always 0 */
/*  8 */ LINKPORT_API int VTXwriteByte(unsigned char reg, unsigned char value);
/*  9 */ LINKPORT_API int VTXreadByte(unsigned char reg, unsigned char *value);
/* 10 */ LINKPORT_API int VTXblkWrite(unsigned char reg, unsigned char *data, unsigned char length);
/* 11 */ LINKPORT_API int VTXblkRead(unsigned char reg, unsigned char *data, unsigned char length);
/* 12 */ LINKPORT_API int VTXreadADC(unsigned char channel, unsigned int *value); /* 0 to 1023 */
/* 13 */ LINKPORT_API int VTXreadPort(unsigned char *value, Port port, unsigned char mask);
/* 14 */ LINKPORT_API int VTXwritePort(unsigned char value, Port port, unsigned char mask);
/* 15 */ LINKPORT_API int VTXsetPortAsInput(Port port, unsigned char mask);
/* 16 */ LINKPORT_API int VTXsetPortAsOutput(Port port, unsigned char mask);
/* 17 */ LINKPORT_API int VTXgetPortDirection(Port port, unsigned char *direction);
/* 18 */ LINKPORT_API int VTX_SWI_Write_EN1(unsigned char length, unsigned char *data, int address); /* no reply read */
/* 19 */ LINKPORT_API int VTX_SWI_Write_EN2(unsigned char length, unsigned char *data, int address); /* no reply read */
/* 20 */ LINKPORT_API int VTX_SWI_Write_Address(unsigned char a, unsigned char b, unsigned char c, unsigned char d); /* no reply read */
/* 21 */ LINKPORT_API int VTX_SWI_FLASH(int n); /* no reply read */
/* 22 */ LINKPORT_API int VTXFusePPTrim(unsigned char a, unsigned char b);
/* 23 */ LINKPORT_API int VTXReadSRAM(unsigned char a, unsigned char b, unsigned char *data, unsigned char length);
/* 24 */ LINKPORT_API int VTXsendPacket(unsigned char *reply, int replyLength, unsigned char *request, int requestLength);
/* VTXsendPacket: sends requestLength (0 to 64) bytes as they are, none when 0, then reads one
 * reply into reply (replyLength must be 64) and returns it unchecked. */

#ifdef __cplusplus
}
#endif

#endif
