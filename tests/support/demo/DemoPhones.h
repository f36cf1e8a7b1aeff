#pragma once

#include "support/fake_adb/FakeAdb.h"
#include "support/fake_scrcpy_server/FakeScrcpyPhone.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <memory>
#include <vector>

// The stand-in phones of the demo: three ready (two on USB, one over Wi-Fi;
// different screens, one held landscape; each streams the stand-in server's
// moving test picture) and one that has not allowed USB debugging yet.
namespace DemoPhones {

struct Phone
{
    const char *serial;
    const char *state; // as `adb devices` says it
    const char *transport; // "usb:..." for USB, empty over Wi-Fi
    const char *model; // empty for the unauthorised phone: adb cannot read it
    int screenWidth;
    int screenHeight;
};

inline constexpr Phone kPhones[] = {
    {"KVDEMO0001", "device", "usb:1-1", "Demo_Phone_A", 1080, 2400},
    {"KVDEMO0002", "device", "usb:1-2", "Demo_Phone_B", 720, 1600},
    {"192.168.50.21:5555", "device", "", "Demo_Tablet", 1920, 1200},
    {"KVDEMO0004", "unauthorized", "usb:1-3", "", 0, 0},
};

inline bool isReady(const Phone &phone)
{
    return QLatin1String(phone.state) == QLatin1String("device");
}

// What `adb devices -l` prints for the four phones.
inline QString devicesListing()
{
    QString listing = QStringLiteral("List of devices attached\n");
    int transportId = 0;
    for (const Phone &phone : kPhones) {
        QString line = QLatin1String(phone.serial) + QLatin1Char(' ') + QLatin1String(phone.state);
        if (*phone.transport)
            line += QLatin1Char(' ') + QLatin1String(phone.transport);
        if (*phone.model) {
            const QString product = QString::fromLatin1(phone.model).toLower();
            line += QStringLiteral(" product:%1 model:%2 device:%1").arg(product, QLatin1String(phone.model));
        }
        listing += line + QStringLiteral(" transport_id:%1\n").arg(++transportId);
    }
    return listing;
}

// Sets the fake adb up with the four phones; the ready ones run the stand-in
// server when mirroring starts. Every other adb call succeeds with no output.
inline std::vector<std::unique_ptr<FakeScrcpyPhone>> install(FakeAdb &adb)
{
    adb.fallback(QString());
    adb.on({QStringLiteral("devices"), QStringLiteral("-l")}, devicesListing());
    std::vector<std::unique_ptr<FakeScrcpyPhone>> phones;
    for (const Phone &phone : kPhones) {
        if (!isReady(phone))
            continue;
        const QJsonObject behaviour{{"deviceName", QString::fromLatin1(phone.model).replace(QLatin1Char('_'), QLatin1Char(' '))},
                                    {"screenWidth", phone.screenWidth},
                                    {"screenHeight", phone.screenHeight}};
        phones.push_back(std::make_unique<FakeScrcpyPhone>(adb, QLatin1String(phone.serial), behaviour));
    }
    return phones;
}

} // namespace DemoPhones
