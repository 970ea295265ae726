#pragma once

#include <QDomDocument>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// One bit position of a register row.
struct BitInfo
{
    qint16 number = 0;
    bool readOnly = false;
    bool used = true;
    QString tooltip;
};

// How a sub-register is selected: the control register and the bits of it that carry the
// sub-address.
struct ControlInfo
{
    QList<qint16> controlBits; // ascending
    qint16 controlRegister = 0;

    // Only bits 0..7 count; higher control bits add nothing.
    uchar controlMask() const;
};

// One row of the register description, built afresh on each request.
struct RegisterInfo
{
    QString address; // as written in the file
    QString name;
    QString tooltip;
    qint16 block = 0;
    QList<BitInfo> bits; // exactly eight, position = bit number
    std::optional<ControlInfo> control;
    bool allReadOnly = false;

    // The bit at position i, or null outside 0..7.
    const BitInfo *bitAt(int i) const;
};

// A register the read-out reads.
struct ReadoutEntry
{
    quint16 address = 0;
    qint16 block = 0;
    bool isSub = false;
    quint8 subAddress = 0xFF;
    std::optional<ControlInfo> control; // the row's control when isSub
};

typedef QList<ReadoutEntry> ReadoutList;

// The register description of a chip: the parsed XML file, loaded once and never changed.
class RegisterDescription
{
public:
    // Loads folder + "/" + fileName ("register_map.xml" when the name is empty). Throws the
    // message text (QString) when the file cannot be opened or is not well-formed.
    RegisterDescription(const QString &folder, const QString &fileName);

    bool editValueEnabled() const;
    // The register elements of the container (its element children), one row each.
    int registerCount() const;
    // Index of the first row whose address text equals the text exactly; -1 when none.
    int rowOf(const QString &address) const;
    bool hasAddress(const QString &address) const;
    // The part before the first "-" (the whole text without one), decimal; 0 when not a number.
    static qint16 registerNumber(const QString &address);
    // The part after the first "-", decimal; 0 when there is no "-" or it is not a number.
    static qint16 subAddress(const QString &address);

    RegisterInfo registerInfo(int row) const;
    std::optional<ControlInfo> controlInfo(int row) const;
    ReadoutList readoutList() const;

private:
    void loadDescription(const QString &folder, const QString &fileName);
    QDomElement rowElement(int row) const;
    static std::optional<ControlInfo> parseControl(const QDomElement &reg);

    QDomDocument document;
    QList<QDomElement> rows;       // the register elements, in document order
    QHash<QString, int> firstRowOf; // address text -> the first row that has it
};
