// The meta-object a phone offers the interface: every property with its
// type, change signal and writability, every signal, slot and invokable
// with the overloads default arguments give, and both enumerations.
// Members of macro playback and Zizo runs are checked whenever the phone has
// them.

#include "device/session/Device.h"
#include "device/session/QtInputAdapter.h"
#include "support/KorvanGuiTestMain.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QMetaProperty>
#include <QtCore/QSet>

namespace {

// "type name notify" with "WRITE" appended for a writable property and
// "CONSTANT" for a constant one.
const QStringList kProperties = {
    "QString adbConnectionSerial - CONSTANT",
    "bool running runningChanged",
    "Controller* controller controllerChanged",
    "VirtualRouteRunner* virtualRouteRunner - CONSTANT",
    "QObject* navigationMapOverlayState - CONSTANT",
    "QObject* qtInputAdapter - CONSTANT",
    "bool isBigView isBigViewChanged",
    "ServerParams* serverParamsSmallView - CONSTANT",
    "ServerParams* serverParamsBigView - CONSTANT",
    "Autojs* autojs - CONSTANT",
    "MediaRecorder* videoRecorder - CONSTANT",
    "QObject* deviceGroup - CONSTANT",
    "bool isHostDevice isHostDeviceChanged",
    "bool isScreenShotting isScreenShottingChanged",
    "bool isScreenDimmed isScreenDimmedChanged",
    "QStringList installedPackages installedPackagesChanged",
    "QString ipAddress ipAddressChanged",
    "Device::ConnectionType connectionType connectionTypeChanged",
    "DeviceInfo deviceInfo deviceInfoChanged",
    "bool adbRootDetected adbCompatibilityChanged",
    "bool clipboardControlAvailable adbCompatibilityChanged",
    "bool adbRootWarningPending adbCompatibilityChanged",
    "bool adbRootRecoveryRunning adbRootRecoveryRunningChanged",
    "QString nickname nickNameChanged",
    "int indexInGroup indexInGroupChanged",
    "bool isAudioEnabled isAudioEnabledChanged WRITE",
    "KeyMappingProfile* currentKeyMappingProfile currentKeyMappingProfileChanged WRITE",
    "MacroProfile* currentMacroProfile currentMacroProfileChanged WRITE",
    "QString currentAutomationProfilePath currentAutomationProfileChanged",
    "QString currentAutomationProfileName currentAutomationProfileChanged",
    "bool isMacroPlaying isMacroPlayingChanged",
    "bool automationRunning automationRunningChanged",
    "qlonglong selectedGamepadId selectedGamepadBindingChanged",
    "QString selectedGamepadKey selectedGamepadBindingChanged",
    "QString selectedGamepadName selectedGamepadBindingChanged",
    "Device::GamepadControlMode selectedGamepadMode selectedGamepadModeChanged",
    "bool gamepadRumbleEnabled gamepadRumbleEnabledChanged WRITE",
    "bool mouseLookReleaseModeEnabled mouseLookReleaseStateChanged WRITE",
    "bool mouseLookRuntimeEnabled mouseLookReleaseStateChanged WRITE",
    "QVariantMap mouseLookReleaseArmedKeys mouseLookReleaseStateChanged WRITE",
    "QString mouseLookPendingRenableKey mouseLookReleaseStateChanged WRITE",
};

const QStringList kSignals = {
    "runningChanged()",
    "frameSizeChanged()",
    "controllerChanged()",
    "isBigViewChanged()",
    "isScreenShottingChanged()",
    "isScreenDimmedChanged()",
    "clearVideoFrameRequested()",
    "yuvFrameReady(int,int,const uint8_t*,int,const uint8_t*,int,const uint8_t*,int)",
    "frameReady(QImage)",
    "nickNameChanged()",
    "indexInGroupChanged()",
    "deviceInfoChanged()",
    "ipAddressChanged()",
    "isHostDeviceChanged()",
    "isAudioEnabledChanged()",
    "currentKeyMappingProfileChanged()",
    "currentMacroProfileChanged()",
    "currentAutomationProfileChanged()",
    "automationRunningChanged()",
    "automationRunNodeFinished(QVariantMap)",
    "automationRunFinished(QVariantMap)",
    "automationProfileRunRequested()",
    "selectedGamepadBindingChanged()",
    "selectedGamepadModeChanged()",
    "gamepadRumbleEnabledChanged()",
    "isMacroPlayingChanged()",
    "mouseLookReleaseStateChanged()",
    "connectionTypeChanged()",
    "installedPackagesChanged()",
    "adbCompatibilityChanged()",
    "adbRootRecoveryRunningChanged()",
    "clipboardAckReceived(qulonglong)",
    "controlChannelDisconnected()",
    "fileListReady(QVariantList,QString)",
    "pullFileFinished(bool,QString)",
    "deviceMessage(QString,QString,int)",
    "deviceActionMessage(QString,QString,int,QString,QString)",
    "deviceClipboardTextReceived(QString)",
    "apkInstallResult(QString,bool)",
    "apkInstallStatus(QString,QString)",
};

const QStringList kSlots = {
    "handleServerOutput(QByteArray)",
    "handleServerStopped(int,QProcess::ExitStatus)",
    "handleMessageSent(ControlMsg)",
    "handleDecodedVideoFrameAvailable()",
    "handleDecodedVideoFrame(AVFrame*)",
    "handleDecodedAudioFrame(AVFrame*)",
    "handleVideoSocketConnected()",
    "handleVideoSocketDisconnected()",
    "handleAudioSocketConnected()",
    "handleAudioSocketDisconnected()",
    "handleControlSocketConnected()",
    "handleControlSocketDisconnected()",
};

// "result signature".
const QStringList kInvokables = {
    "void setShowSize(QSize)",
    "void setFrameSize(QSize)",
    "void startScrcpySession()",
    "void stopScrcpySession()",
    "void restartScrcpySession()",
    "void redetectVideoCodecOptionsCompatibility()",
    "void setIsBigView(bool)",
    "void setIsBigViewNoRestart(bool)",
    "void removeFromDeviceGroup()",
    "void startRecord()",
    "void stopRecord()",
    "void continueWithAdbRoot()",
    "void disableAdbRootAndReconnect()",
    "void setWiFiConnection()",
    "bool disconnectWiFi()",
    "bool setUSBConnection()",
    "QStringList installedPackages()",
    "void refreshInstalledPackages()",
    "QString executeADBCommand(QString)",
    "void setEnableAudio(bool)",
    "void setNickName(QString)",
    "void setCurrentKeyMappingProfile(KeyMappingProfile*)",
    "void setCurrentMacroProfile(MacroProfile*)",
    "void setCurrentAutomationProfile(QString,QString)",
    "void takeScreenshot()",
    "void shutdown()",
    "void reboot()",
    "void sleep()",
    "void wakeUp()",
    "void dimScreen()",
    "void restoreScreenBrightness()",
    "void volumeUp()",
    "void volumeDown()",
    "void rotateScreen()",
    "void swipeUp()",
    "void swipeDown()",
    "void swipeLeft()",
    "void swipeRight()",
    "void back()",
    "void showTaskList()",
    "void home()",
    "void installAPK(QString)",
    "void runAutojs(QString)",
    "void stopAutojs()",
    "void uploadFile(QString)",
    "void listFiles(QString)",
    "void pullFile(QString,QString)",
    "void openLocalFolder(QString)",
    "void setSelectedGamepadBinding(qlonglong,QString,QString)",
    "void setSelectedGamepadBinding(qlonglong,QString)",
    "void setSelectedGamepadBinding(qlonglong)",
    "void setSelectedGamepadMode(Device::GamepadControlMode)",
    "void handleBoundGamepadButtonEvent(qlonglong,int,int,float)",
    "void handleBoundGamepadAxisEvent(qlonglong,int,float)",
    "void handleBoundGamepadMotionEvent(qlonglong,int,float,float,float,qlonglong)",
    "void logBoundGamepadButtonEvent(qlonglong,int,int,float)",
    "void logBoundGamepadAxisEvent(qlonglong,int,float)",
    "void recordLocalMouseEvent(int,double,double,int,int,int,QString)",
    "void recordLocalPinchEvent(int,double,double,double,double,int,int,int,QString)",
    "void recordLocalKeyEvent(int,int,int,QString,QString)",
    "bool playCurrentMacro()",
    "bool playMacroProfileByName(QString)",
    "bool playMacroProfileByReference(QString,QString)",
    "bool playMacroProfileByNameAtCursor(QString,double,double)",
    "bool playMacroProfileByReferenceAtCursor(QString,QString,double,double)",
    "void stopCurrentMacro()",
    "QVariantMap currentAutomationRunConfiguration()",
    "bool runCurrentAutomationProfile()",
    "bool runCurrentAutomationProfileWithInputs(QVariantMap)",
    "void stopCurrentAutomationProfile(QString)",
    "void stopCurrentAutomationProfile()",
    "void setMouseLookReleaseModeEnabled(bool)",
    "void setMouseLookRuntimeEnabled(bool)",
    "void setMouseLookReleaseArmedKeys(QVariantMap)",
    "void setMouseLookPendingRenableKey(QString)",
    "void setMouseLookReleaseState(bool,bool,QVariantMap,QString)",
};

// Macro playback and Zizo runs: the phone may not offer them yet.
bool playbackOrZizo(const QString &entry)
{
    static const QStringList words{"isMacroPlaying", "automationRunning", "automationRunNodeFinished",
                                   "automationRunFinished", "automationProfileRunRequested", "playCurrentMacro",
                                   "playMacroProfile", "stopCurrentMacro", "AutomationRunConfiguration",
                                   "runCurrentAutomationProfile", "stopCurrentAutomationProfile"};
    for (const QString &word : words) {
        if (entry.contains(word))
            return true;
    }
    return false;
}

QStringList actualProperties()
{
    const QMetaObject &meta = Device::staticMetaObject;
    QStringList result;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty p = meta.property(i);
        QString entry = QStringLiteral("%1 %2 %3")
                            .arg(QLatin1String(p.typeName()), QLatin1String(p.name()),
                                 p.hasNotifySignal() ? QString::fromLatin1(p.notifySignal().name())
                                                     : QStringLiteral("-"));
        if (p.isWritable())
            entry += QStringLiteral(" WRITE");
        if (p.isConstant())
            entry += QStringLiteral(" CONSTANT");
        result << entry;
    }
    return result;
}

QStringList actualMethods(QMetaMethod::MethodType type, bool withResult)
{
    const QMetaObject &meta = Device::staticMetaObject;
    QStringList result;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        if (m.methodType() != type || m.access() != QMetaMethod::Public)
            continue;
        const QString signature = QString::fromLatin1(m.methodSignature());
        result << (withResult ? QLatin1String(m.typeName()) + QLatin1Char(' ') + signature : signature);
    }
    return result;
}

// Compares as sets: every expected entry is there (those of playback and
// Zizo only once the phone has any of them) and nothing else is.
void compareMembers(const QStringList &actual, const QStringList &expected)
{
    const bool hasPlayback = std::any_of(actual.cbegin(), actual.cend(), playbackOrZizo);
    QStringList wanted;
    for (const QString &entry : expected) {
        if (hasPlayback || !playbackOrZizo(entry))
            wanted << entry;
    }
    const QSet<QString> have(actual.cbegin(), actual.cend());
    const QSet<QString> want(wanted.cbegin(), wanted.cend());
    const QStringList missing = QSet<QString>(want).subtract(have).values();
    const QStringList extra = QSet<QString>(have).subtract(want).values();
    QVERIFY2(missing.isEmpty(), qPrintable("missing: " + missing.join(" | ")));
    QVERIFY2(extra.isEmpty(), qPrintable("not in the interface: " + extra.join(" | ")));
    QCOMPARE(actual.size(), wanted.size());
}

} // namespace

class TestDeviceInterface : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classAndEnums()
    {
        const QMetaObject &meta = Device::staticMetaObject;
        QCOMPARE(QByteArray(meta.className()), QByteArray("Device"));
        QCOMPARE(meta.superClass(), &QObject::staticMetaObject);
        QCOMPARE(meta.enumeratorCount() - meta.enumeratorOffset(), 2);
        const QMetaEnum connection = meta.enumerator(meta.indexOfEnumerator("ConnectionType"));
        QCOMPARE(connection.keyCount(), 2);
        QCOMPARE(connection.keyToValue("WiFi"), 0);
        QCOMPARE(connection.keyToValue("USB"), 1);
        const QMetaEnum mode = meta.enumerator(meta.indexOfEnumerator("GamepadControlMode"));
        QCOMPARE(mode.keyCount(), 2);
        QCOMPARE(mode.keyToValue("NativeGamepadMode"), 0);
        QCOMPARE(mode.keyToValue("MappedTouchMode"), 1);
    }

    void properties()
    {
        QCOMPARE(kProperties.size(), 41);
        compareMembers(actualProperties(), kProperties);
    }
    void signalsOfTheInterface()
    {
        QCOMPARE(kSignals.size(), 40);
        compareMembers(actualMethods(QMetaMethod::Signal, false), kSignals);
    }
    void slotsOfThePipeline() { compareMembers(actualMethods(QMetaMethod::Slot, false), kSlots); }
    void invokables() { compareMembers(actualMethods(QMetaMethod::Method, true), kInvokables); }

    // The types the interface passes and reads are known to the meta-type
    // system, and values come through a real phone object.
    void typesAndValues()
    {
        const QMetaObject &meta = Device::staticMetaObject;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            QVERIFY2(property.metaType().isValid(), property.name());
            // Object pointers reach the interface as objects.
            const QByteArray type = property.typeName();
            if (type.endsWith('*') && type != "VirtualRouteRunner*")
                QVERIFY2(property.metaType().flags() & QMetaType::PointerToQObject, type.constData());
        }
        for (const char *signature : {"setCurrentKeyMappingProfile(KeyMappingProfile*)",
                                      "setCurrentMacroProfile(MacroProfile*)"}) {
            const QMetaMethod method = meta.method(meta.indexOfMethod(signature));
            QVERIFY2(method.parameterMetaType(0).flags() & QMetaType::PointerToQObject, signature);
        }
        FakeAdb adb;
        adb.fallback(QString());
        Device device(nullptr, nullptr, QStringLiteral("R58M30IFACE"));
        QCOMPARE(QMetaType::fromName("DeviceInfo"), QMetaType::fromType<DeviceInfo>());
        QCOMPARE(device.property("adbConnectionSerial").toString(), QStringLiteral("R58M30IFACE"));
        QVERIFY(!device.property("controller").value<QObject *>());
        QVERIFY(device.property("autojs").value<QObject *>());
        QCOMPARE(device.property("qtInputAdapter").value<QObject *>(), static_cast<QObject *>(device.qtInputAdapter()));
        QVERIFY(!device.property("deviceGroup").value<QObject *>());
        QVERIFY(!device.property("navigationMapOverlayState").value<QObject *>());
        QVERIFY(device.property("virtualRouteRunner").isValid());
        QCOMPARE(device.property("connectionType").toInt(), int(Device::USB));
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceInterface)
#include "tst_deviceinterface.moc"
