#pragma once

#include <QtCore/QString>

// What the operating system says about this computer. Every file is read
// under `root` ("/" on a real system; tests give a folder of their own).
class MachineIdentity
{
public:
    struct Info
    {
        QString machineId;   // the system's unique id as 32 lower-case hex digits; empty when unknown
        QString productName; // the hardware's product name; empty when unknown
        QString vendor;      // the hardware's vendor; empty when unknown
        QString hostName;
    };

    // A system id that is not exactly 32 lower-case hex digits is refused.
    static QString readMachineId(const QString &root = QStringLiteral("/"));
    static Info read(const QString &root = QStringLiteral("/"));
};
