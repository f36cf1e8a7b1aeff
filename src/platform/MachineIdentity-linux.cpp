#include "platform/MachineIdentity.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSysInfo>

namespace {

// systemd writes the id here; older systems keep only the D-Bus copy.
constexpr const char *kMachineIdFiles[] = {"etc/machine-id", "var/lib/dbus/machine-id"};
constexpr char kProductNameFile[] = "sys/class/dmi/id/product_name";
constexpr char kVendorFile[] = "sys/class/dmi/id/sys_vendor";
// Every file read here is one short line; anything longer is not what we expect.
constexpr qint64 kMaxFileBytes = 4096;

QString readLine(const QString &root, const char *relative)
{
    QFile file(QDir(root).filePath(QLatin1String(relative)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(kMaxFileBytes)).trimmed();
}

bool isMachineId(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

} // namespace

QString MachineIdentity::readMachineId(const QString &root)
{
    for (const char *relative : kMachineIdFiles) {
        const QString text = readLine(root, relative);
        if (text.isEmpty())
            continue;
        // A malformed first file is refused outright rather than passed over.
        return isMachineId(text) ? text : QString();
    }
    return {};
}

MachineIdentity::Info MachineIdentity::read(const QString &root)
{
    Info info;
    info.machineId = readMachineId(root);
    info.productName = readLine(root, kProductNameFile);
    info.vendor = readLine(root, kVendorFile);
    info.hostName = QSysInfo::machineHostName();
    return info;
}
