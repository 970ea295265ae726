/*
 * Decides how the bytes of an XML file are decoded, parses them into a QDomDocument, and finds
 * characters XML 1.0 cannot carry. xmlDecodingOf tries a byte-order mark first, then the parser's
 * own guess at unmarked UTF-16 or UTF-32, then a declared encoding or strict UTF-8. Only when all
 * of these fail does parseXmlDocument turn the bytes into a Latin-1 string before parsing.
 * firstCharacterXmlCannotCarry finds an index, and xmlCharacterName names it for a message.
 */
#include "xmlfiles.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>

namespace {

bool hasByteOrderMark(const QByteArray &bytes)
{
    // The UTF-32 big-endian mark needs an explicit length because its leading zero bytes would end
    // a plain string literal. The little-endian UTF-32 mark begins with the UTF-16 one and is
    // matched by it.
    return bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE") ||
           bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4));
}

// The encoding the XML declaration names, empty when there is no declaration or it names none.
// Without a byte-order mark a declaration in any supported encoding but UTF-16 and UTF-32
// starts with these ASCII bytes.
QByteArray declaredEncoding(const QByteArray &bytes)
{
    // Requiring whitespace after "<?xml" keeps names such as "<?xml-stylesheet" out. The size
    // check guards at(5).
    if (!bytes.startsWith("<?xml") || bytes.size() < 6 || !QByteArray(" \t\r\n").contains(bytes.at(5)))
        return QByteArray();
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0)
        return QByteArray();
    // The backreference makes the closing quote the same kind as the opening one.
    static const QRegularExpression encoding(QStringLiteral("\\sencoding\\s*=\\s*([\"'])([^\"']*)\\1"));
    const QRegularExpressionMatch m = encoding.match(QString::fromLatin1(bytes.left(end)));
    return m.hasMatch() ? m.captured(2).toLatin1() : QByteArray();
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Only the decoder's error state matters here, so the decoded text is dropped.
    const QString decoded = utf8(bytes);
    Q_UNUSED(decoded);
    return !utf8.hasError();
}

} // namespace

XmlDecoding xmlDecodingOf(const QByteArray &bytes)
{
    if (hasByteOrderMark(bytes))
        return XmlDecoding::FromBytes;
    // UTF-16 or UTF-32 without a mark: the parser tells them by the zero bytes around the "<".
    if (QStringConverter::encodingForData(bytes, u'<'))
        return XmlDecoding::FromBytes;
    if (!declaredEncoding(bytes).isEmpty() || isUtf8(bytes))
        return XmlDecoding::FromBytes;
    return XmlDecoding::Latin1;
}

bool parseXmlDocument(const QByteArray &bytes, QDomDocument *doc, QString *errorMessage, int *errorLine,
                      int *errorColumn, bool namespaceProcessing)
{
    if (xmlDecodingOf(bytes) == XmlDecoding::Latin1)
        return static_cast<bool>(
            doc->setContent(QString::fromLatin1(bytes), namespaceProcessing, errorMessage, errorLine, errorColumn));
    return static_cast<bool>(doc->setContent(bytes, namespaceProcessing, errorMessage, errorLine, errorColumn));
}

qsizetype firstCharacterXmlCannotCarry(QStringView text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        // Example: "a\x1Bb" returns 1.
        if (c < 0x20) {
            if (c != u'\t' && c != u'\n' && c != u'\r')
                return i;
        } else if (QChar::isHighSurrogate(c)) {
            // A high surrogate at the end of the text or before a non-low unit is refused. A valid
            // pair skips its low unit.
            if (i + 1 >= size || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return i;
            ++i;
        } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            return i;
        }
    }
    return -1;
}

QString xmlCharacterName(QStringView text, qsizetype i)
{
    if (i < 0 || i >= text.size())
        return QString();
    char32_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
        c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
    // A pair counts as one character, so "\U0001F600" gives "U+1F600". Padding to four digits
    // makes 0x1B "U+001B".
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}
