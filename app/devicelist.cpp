#include "devicelist.h"

#include "xmlfiles.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>

namespace {

// Hexadecimal as Qt converts it with base 16 ("0x" accepted); only the low 16 bits are kept.
bool hexId(const QDomElement &element, quint16 *id)
{
    bool ok = false;
    const uint value = element.text().toUInt(&ok, 16);
    if (ok)
        *id = static_cast<quint16>(value);
    return ok;
}

} // namespace

void readVidPidList(DeviceList &deviceList)
{
    QFile file(QStringLiteral("usb_vid_pid_list.xml"));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    // The bytes decide the encoding: an older list without a declaration may be Latin-1.
    QDomDocument document;
    if (!parseXmlDocument(bytes, &document))
        return;

    deviceList.clear();
    // Carried across the whole file: a device without a Plugin element takes the last name read.
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString pluginName;

    for (QDomNode group = document.documentElement().firstChild(); !group.isNull(); group = group.nextSibling()) {
        bool vendorValid = false;
        for (QDomElement entry = group.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
            if (entry.tagName() == QLatin1String("Vid")) {
                vendorValid = hexId(entry, &vendorId);
                if (!vendorValid)
                    break; // the rest of this group is dropped
            } else if (entry.tagName() == QLatin1String("Device")) {
                bool productValid = false;
                for (QDomElement field = entry.firstChildElement(); !field.isNull();
                     field = field.nextSiblingElement()) {
                    if (field.tagName() == QLatin1String("Pid")) {
                        productValid = hexId(field, &productId);
                        if (!productValid)
                            break; // the device is dropped
                    } else if (field.tagName() == QLatin1String("Plugin")) {
                        pluginName = field.text();
                    }
                }
                if (vendorValid && productValid)
                    deviceList.insert(qMakePair(vendorId, productId), pluginName);
            }
        }
    }
}
