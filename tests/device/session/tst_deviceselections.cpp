// A phone's remembered choices: the selection store under the test's own
// configuration folder, restores by a new Device (as after a restart), the
// setters' notices and the watches on deleted profiles.

#include "device/scrcpy/ServerParams.h"
#include "device/session/Device.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/KeyMappingProfileManager.h"
#include "macro/MacroManager.h"
#include "macro/MacroProfile.h"
#include "support/KorvanGuiTestMain.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtTest/QSignalSpy>

#include <memory>

namespace {

constexpr char kSerial[] = "192.168.1.20:5555";

QVariant stored(const QString &key)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvan-Veviv"),
                    QStringLiteral("DeviceProfileSelections"));
    store.beginGroup(QLatin1String(kSerial));
    return store.value(key);
}

QList<QVariant> message(const QString &text, const QString &type, int timeout)
{
    return {text, type, timeout};
}

} // namespace

class TestDeviceSelections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone(10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void keyMappingChoiceSurvivesARestart()
    {
        FakeAdb adb;
        KeyMappingProfileManager *profiles = KeyMappingProfileManager::instance();
        QVERIFY(profiles->addProfile(QStringLiteral("P")));
        KeyMappingProfile *p = profiles->getProfile(QStringLiteral("P"));
        {
            Device device(nullptr, nullptr, QLatin1String(kSerial));
            QSignalSpy changed(&device, &Device::currentKeyMappingProfileChanged);
            QSignalSpy messages(&device, &Device::deviceMessage);
            device.setCurrentKeyMappingProfile(p);
            QCOMPARE(stored("keyMappingProfile").toString(), QStringLiteral("P"));
            QCOMPARE(changed.count(), 1);
            QCOMPARE(messages.count(), 1);
            QCOMPARE(messages.at(0), message("KeyMapping Profile: P", "success", 8000));

            // The same profile again: nothing at all.
            QSettings(QSettings::NativeFormat, QSettings::UserScope, "Korvan-Veviv", "DeviceProfileSelections")
                .remove(QLatin1String(kSerial));
            device.setCurrentKeyMappingProfile(p);
            QVERIFY(!stored("keyMappingProfile").isValid());
            QCOMPARE(changed.count(), 1);
            QCOMPARE(messages.count(), 1);
            device.setCurrentKeyMappingProfile(nullptr);
            device.setCurrentKeyMappingProfile(p);
            QCOMPARE(messages.at(1), message("KeyMapping Disabled", "info", 2000));
        }

        auto restarted = std::make_unique<Device>(nullptr, nullptr, QLatin1String(kSerial));
        QCOMPARE(restarted->currentKeyMappingProfile(), p);

        // Deleting it clears the choice silently; the stored name stays and a
        // new profile of that name becomes current by itself.
        QSignalSpy changed(restarted.get(), &Device::currentKeyMappingProfileChanged);
        QSignalSpy messages(restarted.get(), &Device::deviceMessage);
        QVERIFY(profiles->removeProfile(QStringLiteral("P")));
        QTRY_VERIFY(!restarted->currentKeyMappingProfile());
        QCOMPARE(messages.count(), 0);
        QCOMPARE(stored("keyMappingProfile").toString(), QStringLiteral("P"));
        QVERIFY(profiles->addProfile(QStringLiteral("P")));
        QTRY_COMPARE(restarted->currentKeyMappingProfile(), profiles->getProfile(QStringLiteral("P")));
        QCOMPARE(messages.count(), 0);
        QVERIFY(changed.count() >= 2);
        restarted.reset();
        QVERIFY(profiles->removeProfile(QStringLiteral("P")));
    }

    void macroChoiceSurvivesARestart()
    {
        FakeAdb adb;
        MacroManager *macros = MacroManager::instance();
        QVERIFY(macros->addProfile(QStringLiteral("M")));
        MacroProfile *m = macros->getProfile(QStringLiteral("M"));
        {
            Device device(nullptr, nullptr, QLatin1String(kSerial));
            QSignalSpy messages(&device, &Device::deviceMessage);
            device.setCurrentMacroProfile(m);
            QCOMPARE(stored("macroProfile").toString(), QStringLiteral("M"));
            QCOMPARE(messages.at(0), message("Macro Profile: M", "success", 8000));
        }
        Device restarted(nullptr, nullptr, QLatin1String(kSerial));
        QCOMPARE(restarted.currentMacroProfile(), m);
        QSignalSpy messages(&restarted, &Device::deviceMessage);
        QVERIFY(macros->removeProfile(QStringLiteral("M")));
        QTRY_VERIFY(!restarted.currentMacroProfile());
        // Restored choices go without a notice; the store forgets the name.
        QCOMPARE(messages.count(), 0);
        QCOMPARE(stored("macroProfile").toString(), QString());
    }

    void zizoChoiceRestoresOnlyAnExistingFile()
    {
        FakeAdb adb;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("farm.daily.json"));
        {
            Device device(nullptr, nullptr, QLatin1String(kSerial));
            QSignalSpy changed(&device, &Device::currentAutomationProfileChanged);
            device.setCurrentAutomationProfile(QStringLiteral("  ") + path, QString());
            device.setCurrentAutomationProfile(path, QString());
            QCOMPARE(changed.count(), 1);
            QCOMPARE(stored("automationProfilePath").toString(), path);
        }
        {
            // The file does not exist: nothing comes back, the keys stay.
            Device restarted(nullptr, nullptr, QLatin1String(kSerial));
            QVERIFY(restarted.currentAutomationProfilePath().isEmpty());
            QCOMPARE(stored("automationProfilePath").toString(), path);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Device restarted(nullptr, nullptr, QLatin1String(kSerial));
        QCOMPARE(restarted.currentAutomationProfilePath(), path);
        QCOMPARE(restarted.currentAutomationProfileName(), QStringLiteral("farm.daily"));
    }

    void audioChoice()
    {
        FakeAdb adb;
        {
            Device device(nullptr, nullptr, QLatin1String(kSerial));
            QSignalSpy messages(&device, &Device::deviceMessage);
            QSignalSpy changed(&device, &Device::isAudioEnabledChanged);
            const bool providerAudio = device.providerServerParamsSmallView()->audio();
            device.setEnableAudio(!providerAudio);
            QCOMPARE(messages.at(0), message(providerAudio ? "Audio Disabled, Restart Casting Required"
                                                           : "Audio Enabled, Restart Casting Required",
                                             "info", 3000));
            QCOMPARE(changed.count(), 1);
            QCOMPARE(device.isAudioEnabled(), !providerAudio);
            // The viewers' sets keep theirs until the next synchronisation.
            QCOMPARE(device.providerServerParamsSmallView()->audio(), providerAudio);
            QCOMPARE(stored("enableAudio").toBool(), !providerAudio);
        }
        Device restarted(nullptr, nullptr, QLatin1String(kSerial));
        QCOMPARE(restarted.isAudioEnabled(), stored("enableAudio").toBool());
        QCOMPARE(restarted.serverParamsBigView()->audio(), stored("enableAudio").toBool());
        QCOMPARE(restarted.providerServerParamsBigView()->audio(), stored("enableAudio").toBool());
    }

    void mouseLookReleaseStateSignalsChangesOnly()
    {
        FakeAdb adb;
        Device device(nullptr, nullptr, QLatin1String(kSerial));
        QSignalSpy changed(&device, &Device::mouseLookReleaseStateChanged);
        device.setMouseLookReleaseState(false, true, {}, QString());
        QCOMPARE(changed.count(), 0);
        device.setMouseLookReleaseState(false, true, {}, QStringLiteral("keyboard:65:0"));
        QCOMPARE(changed.count(), 1);
        device.setMouseLookPendingRenableKey(QStringLiteral("keyboard:65:0"));
        device.setMouseLookReleaseModeEnabled(true);
        QCOMPARE(changed.count(), 2);
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceSelections)
#include "tst_deviceselections.moc"
