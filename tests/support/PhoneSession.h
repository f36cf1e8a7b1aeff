#pragma once

#include "device/session/Device.h"
#include "support/DeviceTestSupport.h"
#include "support/fake_scrcpy_server/FakeScrcpyPhone.h"

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtTest/QTest>

// One phone behind the fake adb with the phone-side server stand-in, its
// Device and what the views saw, for the session and Zizo action tests.
namespace DeviceTest {

// The stand-in's 1080 x 2400 screen at the grid's maximum size of 280, both
// sides a multiple of 8.
inline constexpr QSize kGridFrame{120, 280};

// What the views see of the frames: sizes, and whether the planes carried a
// picture (the stand-in's test pattern is not flat).
struct FrameWatcher
{
    int frames = 0;
    QSize lastSize;
    bool lumaVaries = false;

    void attach(Device &device)
    {
        QObject::connect(&device, &Device::yuvFrameReady, &device,
                         [this](int width, int height, const uint8_t *y, int yStride, const uint8_t *u, int,
                                const uint8_t *v, int) {
                             ++frames;
                             lastSize = QSize(width, height);
                             QVERIFY(y && u && v && yStride >= width);
                             const QByteArray row(reinterpret_cast<const char *>(y + (height / 2) * yStride), width);
                             for (char c : row)
                                 lumaVaries = lumaVaries || c != row.at(0);
                         });
    }
};

// The phone's package list, and adb's device list naming it ready.
inline void addPackageList(FakeAdb &adb)
{
    adb.addRule({{"args", QJsonArray{"-s", kSerial, "shell", "pm", "list", "packages"}},
                 {"match", "exact"},
                 {"stdout", "package:com.b.app\npackage:com.a.app\n"}});
}
inline void addDeviceList(FakeAdb &adb)
{
    adb.on({"devices", "-l"}, QStringLiteral("List of devices attached\n%1            device usb:1-1.4 "
                                             "product:dm3qxeea model:SM_S918B device:dm3q transport_id:3\n")
                                  .arg(QLatin1String(kSerial)));
}

// The touches the phone received: action, pointer, point and frame size.
struct PhoneTouch
{
    int action;
    quint64 pointer;
    int x, y, width, height;
};

inline QList<PhoneTouch> phoneTouches(const FakeScrcpyPhone &phone)
{
    QList<PhoneTouch> touches;
    for (const QJsonObject &message : phone.controlMessages()) {
        if (message.value("type").toInt() != 2)
            continue;
        const QByteArray b = QByteArray::fromHex(message.value("hex").toString().toLatin1());
        if (b.size() < 22)
            continue;
        auto u = [&b](int at, int n) {
            quint64 v = 0;
            for (int i = 0; i < n; ++i)
                v = (v << 8) | quint8(b.at(at + i));
            return v;
        };
        touches << PhoneTouch{int(b.at(1)), u(2, 8), int(u(10, 4)), int(u(14, 4)), int(u(18, 2)), int(u(20, 2))};
    }
    return touches;
}

struct PhoneSession
{
    FakeAdb adb;
    FakeScrcpyPhone phone{adb, kSerial};
    Device device{nullptr, nullptr, kSerial};
    FrameWatcher watcher;

    PhoneSession()
    {
        addPackageList(adb);
        addDeviceList(adb);
        watcher.attach(device);
    }
    // Starts the session and waits for a picture of this session and the
    // Controller.
    bool mirror()
    {
        const int framesBefore = watcher.frames;
        device.startScrcpySession();
        return QTest::qWaitFor([this, framesBefore] { return watcher.frames > framesBefore && device.controller(); },
                               kWaitMs);
    }
};

} // namespace DeviceTest
