#pragma once

#include <QString>

#include <optional>

// A cell or box text as a signed 16-bit number in base 10 or 16 ("0x" allowed in base 16);
// nothing when it does not convert or does not fit.
inline std::optional<short> shortNumber(const QString &text, int base)
{
    bool ok = false;
    const short n = text.toShort(&ok, base);
    return ok ? std::optional<short>(n) : std::nullopt;
}
