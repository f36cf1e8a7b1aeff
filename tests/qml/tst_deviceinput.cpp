// The phone input area and the card's overlay stack as Qt Quick suites: with
// recording doubles offscreen, and under Xvfb with the real input adapter, a
// real Controller on a control socket, XTest motion and real pointer warps.
#include "ManualCardClock.h"
#include "X11TestPointer.h"
#include "device/session/DeviceControlLink.h"
#include "qml/KorvanQmlRegistration.h"
#include "support/IsolatedEnvironment.h"
#include "support/SlowMachine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QVariantMap>
#include <QtCore/QtEndian>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>

#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(KorvanPlugin)

namespace {

// A phone of this computer without a mirroring session: its Controller writes
// to a control socket whose far end the suite reads.
struct LinkedPhone
{
    std::unique_ptr<Device> device;
    std::unique_ptr<DeviceControlLink> link;
};

} // namespace

// Reached from the suites as `KorvanTest.InputTestSupport`.
class InputTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString outputDir READ outputDir CONSTANT)
    Q_PROPERTY(bool onX11 READ onX11 CONSTANT)

public:
    ~InputTestSupport() override
    {
        m_phones.clear();
        X11TestPointer::close();
    }

    QString outputDir() const { return QStringLiteral(KORVAN_TEST_OUTPUT_DIR); }
    bool onX11() const { return QGuiApplication::platformName() == QLatin1String("xcb"); }

    Q_INVOKABLE int scaledMs(int ms) const { return KorvanTest::scaledMs(ms); }

    // A Device with a Controller on a socket and the given frame size; null
    // when the socket could not be opened.
    Q_INVOKABLE QObject *linkedPhone(const QString &serial, int frameWidth, int frameHeight)
    {
        LinkedPhone phone;
        phone.device = std::make_unique<Device>(nullptr, nullptr, serial);
        phone.link = std::make_unique<DeviceControlLink>(*phone.device);
        if (!phone.link->open())
            return nullptr;
        phone.device->setFrameSize(QSize(frameWidth, frameHeight));
        QObject *device = phone.device.get();
        QQmlEngine::setObjectOwnership(device, QQmlEngine::CppOwnership);
        m_phones.push_back(std::move(phone));
        return device;
    }

    // Touch messages the phone received, in order: action, pointer, x, y and
    // the frame size they refer to.
    Q_INVOKABLE QVariantList touches(QObject *device) const
    {
        QVariantList out;
        for (const LinkedPhone &phone : m_phones) {
            if (phone.device.get() != device)
                continue;
            for (const auto &message : phone.link->peer.messages()) {
                const QByteArray &b = message.bytes;
                if (b.size() < 22 || b.at(0) != 2)
                    continue;
                const char *d = b.constData();
                out.append(QVariantMap{{"action", int(d[1])},
                                       {"pointer", qFromBigEndian<quint64>(d + 2)},
                                       {"x", qFromBigEndian<qint32>(d + 10)},
                                       {"y", qFromBigEndian<qint32>(d + 14)},
                                       {"width", qFromBigEndian<quint16>(d + 18)},
                                       {"height", qFromBigEndian<quint16>(d + 20)}});
            }
        }
        return out;
    }

    // XTest moves the system's mouse, as a user's hand would.
    Q_INVOKABLE bool moveMouseBy(int dx, int dy) { return X11TestPointer::moveBy(dx, dy); }
    Q_INVOKABLE bool moveMouseTo(int x, int y) { return X11TestPointer::moveTo(x, y); }
    // Where the X server has the pointer.
    Q_INVOKABLE QPoint pointerPosition() const { return X11TestPointer::position(); }
    // A warp of the pointer, as the input adapter makes one.
    Q_INVOKABLE void warpPointer(double x, double y) { QCursor::setPos(qRound(x), qRound(y)); }

private:
    std::vector<LinkedPhone> m_phones;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        KorvanQml::registerInterfaceTypes();
        qmlRegisterSingletonInstance("KorvanTest", 1, 0, "InputTestSupport", &m_support);
        qmlRegisterType<ManualCardClock>("KorvanTest", 1, 0, "ManualCardClock");
    }

    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }

private:
    InputTestSupport m_support;
};

int main(int argc, char **argv)
{
    KorvanTest::IsolatedEnvironment environment;
    // Offscreen suites never reach an X server, so the input adapter refuses
    // its capture there as it does wherever the system has none.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qunsetenv("DISPLAY");
    QCoreApplication::setOrganizationName(QStringLiteral("Korvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvan-Input"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "deviceinput", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_deviceinput.moc"
