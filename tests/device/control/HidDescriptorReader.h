#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QtTypes>

// Reads a HID report descriptor the way a host's HID parser does (short
// items only): the input fields with their usages, sizes and logical ranges,
// and the total number of input bits of a report.
struct HidInputField
{
    quint32 usagePage = 0;
    QList<quint32> usages;
    quint32 usageMinimum = 0;
    quint32 usageMaximum = 0;
    qint64 logicalMinimum = 0;
    qint64 logicalMaximum = 0;
    int reportSize = 0;
    int reportCount = 0;
    quint32 flags = 0;
};

struct HidDescriptor
{
    bool ok = false;
    QList<HidInputField> inputs;
    int inputBits = 0;
    int openCollections = 0;
};

inline HidDescriptor readHidDescriptor(const QByteArray &bytes)
{
    HidDescriptor result;
    HidInputField global;
    QList<quint32> usages;
    quint32 usageMin = 0;
    quint32 usageMax = 0;
    int depth = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const quint8 prefix = quint8(bytes.at(i));
        const int sizeCode = prefix & 0x3;
        const int size = sizeCode == 3 ? 4 : sizeCode;
        if (i + 1 + size > bytes.size())
            return result;
        quint32 raw = 0;
        for (int b = 0; b < size; ++b)
            raw |= quint32(quint8(bytes.at(i + 1 + b))) << (8 * b);
        // Logical values are signed in the item's own width.
        qint64 signedValue = raw;
        if (size == 1)
            signedValue = qint8(raw);
        else if (size == 2)
            signedValue = qint16(raw);
        else if (size == 4)
            signedValue = qint32(raw);
        const int tag = prefix & 0xFC;
        switch (tag) {
        case 0x04: global.usagePage = raw; break;
        case 0x14: global.logicalMinimum = signedValue; break;
        case 0x24: global.logicalMaximum = signedValue; break;
        case 0x74: global.reportSize = int(raw); break;
        case 0x94: global.reportCount = int(raw); break;
        case 0x08: usages << raw; break;
        case 0x18: usageMin = raw; break;
        case 0x28: usageMax = raw; break;
        case 0xA0: ++depth; usages.clear(); break;
        case 0xC0: --depth; break;
        case 0x80: {
            HidInputField field = global;
            field.usages = usages;
            field.usageMinimum = usageMin;
            field.usageMaximum = usageMax;
            field.flags = raw;
            result.inputs << field;
            result.inputBits += field.reportSize * field.reportCount;
            usages.clear();
            usageMin = usageMax = 0;
            break;
        }
        default: break;
        }
        i += 1 + size;
    }
    result.openCollections = depth;
    result.ok = depth == 0;
    return result;
}
