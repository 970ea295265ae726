#pragma once

#include <QChar>

// The value of a hexadecimal digit in either letter case, -1 for any other character. The
// platform layer has its own: it depends on nothing of the suite.
inline int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    const char16_t lower = u | 0x20; // 'A' to 'F' become 'a' to 'f'; nothing else lands there
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}
