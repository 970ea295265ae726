// The device list "usb_vid_pid_list.xml": the reader must never fail on what the installation's
// file holds, must leave the list alone when the file is no XML, and must not make up entries.
#include "devicelist.h"
#include "fuzzsupport.h"
#include "xmlfiles.h"

#include <QDomDocument>
#include <QFile>

namespace {

const QString ListFile = QStringLiteral("usb_vid_pid_list.xml");

// A plugin name no XML text can carry (a lone surrogate), so it can only come from before.
const QString Earlier = QStringLiteral("earlier") + QChar(0xD800);

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::enterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::writeInput(ListFile, data, size);

    DeviceList list;
    list.insert(qMakePair(quint16(0x1234), quint16(0x5678)), Earlier);
    readVidPidList(list);

    // What the file is, read the way the program reads it.
    QFile file(ListFile);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly), "cannot read the input file back");
    QDomDocument document;
    const bool wellFormed = parseXmlDocument(file.readAll(), &document);

    if (!wellFormed) {
        FUZZ_CHECK(list.size() == 1 && list.first() == Earlier, "a malformed list changed the device list");
        return 0;
    }
    FUZZ_CHECK(!list.values().contains(Earlier), "a readable list kept the entries read before");
    // Each entry comes from a Device element.
    FUZZ_CHECK(list.size() <= document.elementsByTagName(QStringLiteral("Device")).size(),
               "more entries than Device elements");
    return 0;
}
