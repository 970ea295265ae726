#pragma once

// The two rules every XML file of the suite is read and written by (register descriptions,
// LogFiles, register command files):
//
// Reading: parseXmlDocument takes the file's bytes, not a decoded text, so the encoding comes
// from the bytes themselves: a byte-order mark (UTF-8, UTF-16 or UTF-32) decides first, then the
// encoding named by the XML declaration, else the text is UTF-8. Only text that declares no
// encoding and is not valid UTF-8 is read as Latin-1: older files were written in the local 8-bit
// encoding without a declaration. A file that declares an encoding and breaks it does not parse.
//
// Writing: XML 1.0 cannot carry every character a QString holds. firstCharacterXmlCannotCarry
// finds the first one, so a writer can refuse the text before it touches a file instead of
// writing a file that no reader takes back.

#include <QByteArray>
#include <QString>
#include <QStringView>

class QDomDocument;

// How the bytes of an XML file are decoded.
enum class XmlDecoding {
    FromBytes, // by the byte-order mark, the declaration, or as UTF-8
    Latin1     // no declared encoding and not valid UTF-8
};

// The decoding parseXmlDocument uses for these bytes; for readers that parse the bytes with
// a QXmlStreamReader of their own (give it the bytes, or QString::fromLatin1 of them).
XmlDecoding xmlDecodingOf(const QByteArray &bytes);

// Parses the bytes of an XML file into doc, decoded as described above (with namespace
// processing only when asked). On failure doc is empty and false is returned; errorMessage,
// errorLine and errorColumn (each may be null) then tell what the parser found and where
// (1-based).
bool parseXmlDocument(const QByteArray &bytes, QDomDocument *doc, QString *errorMessage = nullptr,
                      int *errorLine = nullptr, int *errorColumn = nullptr,
                      bool namespaceProcessing = false);

// The index of the first UTF-16 unit of text that XML 1.0 cannot carry, or -1 when it can carry
// all of it: control characters other than tab, line feed and carriage return, U+FFFE and
// U+FFFF, and surrogates that are not part of a pair. Neither raw nor as a character reference
// does a reader take these back.
qsizetype firstCharacterXmlCannotCarry(QStringView text);

// "U+001B": how a message names the character at index i of text (a whole pair counts as one).
QString xmlCharacterName(QStringView text, qsizetype i);
