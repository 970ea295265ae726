/*
 * Loads a chip's register description XML once and answers questions about it by row. The
 * constructor reads and parses the file. It records each element child of the root's first child
 * element as a row, and hashes each address text to its first row. registerInfo, controlInfo and
 * readoutList rebuild their results from those elements on every call, which is sound because the
 * document never changes after loading. An address text is "register" or "register-subaddress",
 * both decimal, and registerNumber and subAddress split it.
 */
#include "registerdescription.h"

#include "xmlfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

const QLatin1String DefaultFileName("register_map.xml");

// Numbers of the file are signed 16-bit decimals; anything else reads as 0.
qint16 number(const QString &text)
{
    // toShort gives 0 for text that is not a number or lies outside -32768..32767, so "-3" gives
    // -3 and "40000" gives 0.
    return text.toShort();
}

// The first element below e named tag, in document order (as elementsByTagName finds it, without
// listing the whole subtree first).
QDomElement firstDescendant(const QDomElement &e, const QString &tag)
{
    // Depth-first walk: into the first child when there is one, otherwise on to the next sibling
    // of the nearest ancestor that has one.
    QDomElement node = e.firstChildElement();
    while (!node.isNull()) {
        if (node.tagName() == tag)
            return node;
        const QDomElement child = node.firstChildElement();
        if (!child.isNull()) {
            node = child;
            continue;
        }
        // Up until there is a next sibling, but never above e.
        while (!node.isNull() && node != e && node.nextSiblingElement().isNull())
            node = node.parentNode().toElement();
        // Climbing stopped at e or ran off the tree, so the subtree is exhausted.
        if (node.isNull() || node == e)
            break;
        node = node.nextSiblingElement();
    }
    return QDomElement();
}

} // namespace

uchar ControlInfo::controlMask() const
{
    // Adds 1 << bit for each control bit in 0..7; bits 4 to 6 give 0x10 + 0x20 + 0x40 = 0x70.
    uint mask = 0;
    for (qint16 bit : controlBits)
        if (bit >= 0 && bit < 8)
            mask += 1u << bit;
    return uchar(mask & 0xFF);
}

const BitInfo *RegisterInfo::bitAt(int i) const
{
    if (i < 0 || i >= bits.size())
        return nullptr;
    return &bits[i];
}

RegisterDescription::RegisterDescription(const QString &folder, const QString &fileName)
{
    loadDescription(folder, fileName);
}

void RegisterDescription::loadDescription(const QString &folder, const QString &fileName)
{
    const QString name = fileName.isEmpty() ? QString(DefaultFileName) : fileName;
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly)) {
        // Callers must catch a QString, not a std::exception.
        throw QString(QLatin1String("The file ") + name +
                      QLatin1String(" could not be found. This file is needed to describe the register map of "
                                    "your chip. Without this file the Register Map feature can not be used. "
                                    "Please contact your contact at vantorix for advice."));
    }
    const QByteArray bytes = file.readAll();
    file.close();

    if (!parseXmlDocument(bytes, &document)) {
        throw QString(QCoreApplication::translate("RegisterDescription", "XML parse error in file: ") +
                      QDir::currentPath() + QLatin1Char('/') + name + QLatin1Char('!'));
    }

    // The registers are the element children of the container; a comment or processing
    // instruction between them is no register. Found once: the document never changes.
    const QDomElement container = document.documentElement().firstChildElement();
    for (QDomElement reg = container.firstChildElement(); !reg.isNull(); reg = reg.nextSiblingElement()) {
        const QString address = reg.attribute(QStringLiteral("address"));
        // With duplicate addresses every row is kept, but lookup finds the first: rows 3 and 7
        // both "5" give rowOf("5") = 3.
        if (!firstRowOf.contains(address))
            firstRowOf.insert(address, int(rows.size()));
        rows.append(reg);
    }
}

QDomElement RegisterDescription::rowElement(int row) const
{
    // An out-of-range row gives a null element, so registerInfo then returns eight default bits
    // and empty texts.
    return rows.value(row);
}

bool RegisterDescription::editValueEnabled() const
{
    // Editing by double click in the map depends on editvalue="1" on the root element.
    return document.documentElement().attribute(QStringLiteral("editvalue")) == QLatin1String("1");
}

int RegisterDescription::registerCount() const
{
    return int(rows.size());
}

int RegisterDescription::rowOf(const QString &address) const
{
    return firstRowOf.value(address, -1);
}

bool RegisterDescription::hasAddress(const QString &address) const
{
    return rowOf(address) >= 0;
}

qint16 RegisterDescription::registerNumber(const QString &address)
{
    const int dash = address.indexOf(QLatin1Char('-'));
    // "12-3" and "12" both give 12.
    return number(dash < 0 ? address : address.left(dash));
}

qint16 RegisterDescription::subAddress(const QString &address)
{
    const int dash = address.indexOf(QLatin1Char('-'));
    // "12-3" gives 3; "12" and "12-" give 0.
    return dash < 0 ? 0 : number(address.mid(dash + 1));
}

RegisterInfo RegisterDescription::registerInfo(int row) const
{
    const QDomElement reg = rowElement(row);
    const bool registerReadOnly = reg.attribute(QStringLiteral("ro")) == QLatin1String("1");

    RegisterInfo info;
    // Starts from eight defaults, so bits absent from the file follow the register's ro flag and
    // bits[i] is always bit i.
    for (int i = 0; i < 8; ++i) {
        BitInfo bit;
        bit.number = qint16(i);
        bit.readOnly = registerReadOnly;
        info.bits.append(bit);
    }

    // The bits element may sit at any depth below the register, not only as a direct child.
    const QDomElement bits = firstDescendant(reg, QStringLiteral("bits"));
    for (QDomNode n = bits.firstChild(); !n.isNull(); n = n.nextSibling()) {
        // Comments and text are no bit entries, and a bit outside the eight positions has no cell.
        if (!n.isElement())
            continue;
        const QDomElement entry = n.toElement();
        const qint16 no = number(entry.attribute(QStringLiteral("no")));
        if (no < 0 || no > 7)
            continue;
        const QString ro = entry.attribute(QStringLiteral("ro"));
        BitInfo bit;
        bit.number = no;
        // A bit's own ro wins over the register's: "0" makes the bit writable even in an ro
        // register, and a missing ro inherits.
        bit.readOnly = ro.isEmpty() ? registerReadOnly : ro == QLatin1String("1");
        bit.tooltip = entry.firstChildElement(QStringLiteral("tooltip")).text();
        bit.used = entry.attribute(QStringLiteral("notused")) != QLatin1String("1");
        // A later entry with the same no replaces an earlier one.
        info.bits[no] = bit;
    }

    info.block = number(reg.attribute(QStringLiteral("block")));
    info.tooltip = reg.firstChildElement(QStringLiteral("tooltip")).text();
    info.name = reg.firstChildElement(QStringLiteral("name")).text();
    info.address = reg.attribute(QStringLiteral("address"));
    info.control = parseControl(reg);

    int readOnly = 0;
    for (const BitInfo &bit : info.bits)
        readOnly += bit.readOnly ? 1 : 0;
    // A register with ro="1" and one bit ro="0" counts 7 and is not all read-only.
    info.allReadOnly = readOnly == 8;
    return info;
}

std::optional<ControlInfo> RegisterDescription::controlInfo(int row) const
{
    return parseControl(rowElement(row));
}

std::optional<ControlInfo> RegisterDescription::parseControl(const QDomElement &reg)
{
    const QDomElement control = reg.firstChildElement(QStringLiteral("control"));
    // A register without a control element is a plain register.
    if (control.isNull())
        return std::nullopt;

    ControlInfo info;
    info.controlRegister = number(control.firstChildElement(QStringLiteral("ctrlregister")).text());
    const QDomElement ctrlBits = control.firstChildElement(QStringLiteral("ctrlbits"));
    // A control element without ctrlbits gives an empty bit list, so controlMask is 0.
    if (ctrlBits.isNull())
        return info;

    // "l-h": lowest and highest control bit, one digit each; the middle character is a separator.
    const QString range = ctrlBits.text();
    // "4-6" gives bits 4, 5 and 6; text of any other length drops the whole control. A reversed
    // range such as "6-4" gives no bits.
    if (range.size() != 3)
        return std::nullopt;
    const qint16 lowest = number(range.left(1));
    const qint16 highest = number(range.right(1));
    for (qint16 bit = lowest; bit <= highest; ++bit)
        info.controlBits.append(bit);
    return info;
}

ReadoutList RegisterDescription::readoutList() const
{
    ReadoutList list;
    for (const QDomElement &reg : rows) {
        // Interrupt and write-only registers are left out of the read-out.
        if (reg.attribute(QStringLiteral("interrupt")) == QLatin1String("1") ||
            reg.attribute(QStringLiteral("wo")) == QLatin1String("1"))
            continue;
        const QString address = reg.attribute(QStringLiteral("address"));
        ReadoutEntry entry;
        entry.block = number(reg.attribute(QStringLiteral("block")));
        entry.address = quint16(registerNumber(address));
        // Only sub-register rows carry a control. Plain rows keep subAddress 0xFF and no control.
        if (address.contains(QLatin1Char('-'))) {
            entry.isSub = true;
            entry.subAddress = quint8(subAddress(address));
            entry.control = parseControl(reg);
        }
        list.append(entry);
    }
    return list;
}
