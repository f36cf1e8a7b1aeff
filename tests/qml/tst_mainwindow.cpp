// The real main window in a real engine under Xvfb, against the stand-in web
// service and the fake adb: application information, background detection,
// the legacy-data offer, window geometry, every settings control, and
// screenshots of the window, its menus and its windows.
#include "KorvanBuildConfig.h"
#include "account/KVRequest.h"
#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "device/adb/ADBDeviceInfo.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupManager.h"
#include "device/group/GroupTestSupport.h"
#include "qml/KorvanQmlRegistration.h"
#include "support/KorvanGuiTestMain.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"
#include "support/fake_web_service/FakeWebService.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <algorithm>
#include <memory>

Q_IMPORT_QML_PLUGIN(KorvanPlugin)

namespace {

QString setting(const QString &key, const QString &fallback = {})
{
    return AppConfig::instance()->getAppSetting(key, fallback);
}

void setSetting(const QString &key, const QString &value)
{
    AppConfig::instance()->setAppSetting(key, value);
}

QString outputPath(const QString &name)
{
    return QStringLiteral(KORVAN_TEST_OUTPUT_DIR "/") + name;
}

bool saveShot(QQuickWindow *window, const QString &name)
{
    const QImage image = window->grabWindow();
    return !image.isNull() && image.save(outputPath(name));
}

// Through the item tree: items a Repeater makes have no object parent.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem *childItem(QObject *root, const QString &name)
{
    if (auto *window = qobject_cast<QQuickWindow *>(root)) {
        if (QQuickItem *found = findItem(window->contentItem(), name))
            return found;
    }
    return root->findChild<QQuickItem *>(name);
}

// The shown entry of an open menu that carries this label.
QQuickItem *menuEntry(QQuickWindow *window, const QString &label)
{
    QList<QQuickItem *> pending{window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->objectName() == QStringLiteral("menuEntry") && item->isVisible()
            && item->property("label").toString() == label)
            return item;
        pending.append(item->childItems());
    }
    return nullptr;
}

// Clicks once the window's layouts have placed the item.
void clickItem(QQuickItem *item)
{
    QVERIFY(item);
    QVERIFY(QQuickTest::qWaitForPolish(item->window(), KorvanTest::scaledMs(5000)));
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QVERIFY2(QRectF(0, 0, item->window()->width(), item->window()->height()).contains(centre),
             qPrintable(item->objectName() + QStringLiteral(" lies outside its window")));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    FakeWebService m_service;
    FakeAdb m_adb;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    int appInfoRequests() const { return int(m_service.requestsTo(KorvanBuildConfig::kAppInfoPath).size()); }

    QQuickWindow *load(const QVariantMap &properties = {})
    {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        m_engine->setInitialProperties(properties);
        m_engine->load(QUrl(QStringLiteral("qrc:/Korvan/Main.qml")));
        m_window = m_engine->rootObjects().isEmpty() ? nullptr
                                                     : qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        if (m_window && !QTest::qWaitForWindowExposed(m_window, KorvanTest::scaledMs(10000)))
            return nullptr;
        return m_window;
    }

    void unload()
    {
        if (m_window)
            m_window->close();
        m_engine.reset();
        m_window = nullptr;
    }

    QObject *windowObject(const QString &name) const { return m_window->findChild<QObject *>(name); }

    // Loads the main window and shows one of its windows; null when either fails.
    QQuickWindow *presentWindow(const QString &name)
    {
        if (!load())
            return nullptr;
        auto *window = qobject_cast<QQuickWindow *>(windowObject(name));
        if (!window || !QMetaObject::invokeMethod(window, "present") || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.listen());
        m_service.setAppInfoReply(*FakeWebService::scenario(QStringLiteral("newer")));
        qputenv("KORVAN_API_BASE_URL", m_service.baseUrl().toUtf8());
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        UserSession::setDefaultCredentialStore(std::make_shared<GroupTest::MemoryCredentialStore>());
        KorvanQml::registerInterfaceTypes();
        KVRequest::installAsAppConfigClient();
        m_adb.fallback(QString());
        QDir(QStringLiteral(KORVAN_TEST_OUTPUT_DIR)).mkpath(QStringLiteral("."));
    }

    void cleanup() { unload(); }

    // One request at load; then one per interval while signed in, none while not.
    void applicationInformationIsAskedAtLoadAndWhileSignedIn()
    {
        const int before = appInfoRequests();
        QVERIFY(load({{QStringLiteral("appInfoPollingActive"), false},
                      {QStringLiteral("appInfoRefreshIntervalMs"), 150}}));
        QTRY_COMPARE_WITH_TIMEOUT(appInfoRequests(), before + 1, KorvanTest::scaledMs(10000));
        QTest::qWait(KorvanTest::scaledMs(600));
        QCOMPARE(appInfoRequests(), before + 1);

        m_window->setProperty("appInfoPollingActive", true);
        QTRY_VERIFY_WITH_TIMEOUT(appInfoRequests() >= before + 3, KorvanTest::scaledMs(10000));
        m_window->setProperty("appInfoPollingActive", false);
        QTest::qWait(300); // lets a request already sent arrive
        const int stopped = appInfoRequests();
        QTest::qWait(KorvanTest::scaledMs(600));
        QCOMPARE(appInfoRequests(), stopped);

        // The stand-in offers 9.0.0: the top bar offers the update, which
        // opens the release notes with the download.
        QQuickItem *update = childItem(m_window, QStringLiteral("updateAvailableButton"));
        QTRY_VERIFY_WITH_TIMEOUT(update && update->isVisible(), KorvanTest::scaledMs(5000));
        clickItem(update);
        auto *notes = qobject_cast<QQuickWindow *>(windowObject(QStringLiteral("releaseNotesWindow")));
        QVERIFY(notes);
        QTRY_VERIFY(notes->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(notes));
        QCOMPARE(childItem(notes, QStringLiteral("releaseNotesText"))->property("text").toString(),
                 QStringLiteral("Fixes and improvements."));
        QCOMPARE(childItem(notes, QStringLiteral("releaseVersion"))->property("text").toString(),
                 QStringLiteral("Version 9.0.0"));
        QVERIFY(childItem(notes, QStringLiteral("downloadLatestButton"))->isVisible());
        QTest::qWait(200);
        QVERIFY(saveShot(notes, QStringLiteral("main-release-notes.png")));
    }

    void backgroundDetectionFollowsPageApplicationAndScanDialog_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("scanOpen");
        QTest::addColumn<bool>("expected");
        QTest::newRow("welcome, active") << true << false << true;
        QTest::newRow("welcome, inactive") << false << false << false;
        QTest::newRow("welcome, scan dialog open") << true << true << false;
        QTest::newRow("welcome, inactive, scan open") << false << true << false;
    }

    void backgroundDetectionFollowsPageApplicationAndScanDialog()
    {
        QFETCH(bool, active);
        QFETCH(bool, scanOpen);
        QFETCH(bool, expected);
        QVERIFY(load({{QStringLiteral("applicationActive"), active},
                      {QStringLiteral("scanDialogVisible"), scanOpen}}));
        auto *manager = m_window->property("deviceGroupManager").value<DeviceGroupManager *>();
        QVERIFY(manager);
        QVERIFY(m_window->property("welcomeVisible").toBool());
        QCOMPARE(m_window->property("backgroundDetectionActive").toBool(), expected);
        QCOMPARE(manager->backgroundDetectionActive(), expected);
    }

    // A phone in the current group hides the welcome page and stops detection.
    void phonesInTheGroupHideTheWelcomePage()
    {
        QVERIFY(load({{QStringLiteral("applicationActive"), true}}));
        auto *manager = m_window->property("deviceGroupManager").value<DeviceGroupManager *>();
        QVERIFY(manager->backgroundDetectionActive());
        ADBDeviceInfo phone;
        phone.adb_serial = QStringLiteral("emulator-5554");
        phone.model = QStringLiteral("Pixel");
        QVERIFY(manager->currentSelectedGroup()->addDevices({phone}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->property("welcomeVisible").toBool(), KorvanTest::scaledMs(10000));
        QVERIFY(!manager->backgroundDetectionActive());
        manager->currentSelectedGroup()->clearDevices();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->property("welcomeVisible").toBool(), KorvanTest::scaledMs(10000));
        QVERIFY(manager->backgroundDetectionActive());
    }

    // Offered once; accepting copies the earlier version's folder.
    void legacyDataIsOfferedOnceAndCopiedOnAccept()
    {
        const QString legacy = AppConfig::legacyDataPath();
        QVERIFY(QDir().mkpath(legacy + QStringLiteral("/KeyMapping")));
        QFile fixture(legacy + QStringLiteral("/KeyMapping/racing.json"));
        QVERIFY(fixture.open(QIODevice::WriteOnly));
        fixture.write("{\"name\":\"Racing\"}");
        fixture.close();
        QVERIFY(AppConfig::instance()->hasLegacyDesktopPaths());

        QVERIFY(load());
        QObject *offer = windowObject(QStringLiteral("legacyDataDialog"));
        QVERIFY(offer);
        QTRY_VERIFY(offer->property("opened").toBool());
        QTest::qWait(200);
        QVERIFY(saveShot(m_window, QStringLiteral("main-legacy-offer.png")));
        clickItem(childItem(m_window, QStringLiteral("legacyAcceptButton")));
        QTRY_VERIFY(!offer->property("visible").toBool());
        QCOMPARE(setting(QStringLiteral("migration_notice_done")), QStringLiteral("true"));
        const QString copied = AppConfig::instance()->getDataRootPath() + QStringLiteral("/KeyMapping/racing.json");
        QFile copy(copied);
        QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(copied));
        QCOMPARE(copy.readAll(), QByteArray("{\"name\":\"Racing\"}"));
        QObject *outcome = windowObject(QStringLiteral("legacyResultAlert"));
        QTRY_VERIFY(outcome->property("opened").toBool());
        QCOMPARE(outcome->property("alertTitle").toString(), QStringLiteral("Data Copied"));
        unload();

        QVERIFY(load());
        QTest::qWait(300);
        QVERIFY(!windowObject(QStringLiteral("legacyDataDialog"))->property("visible").toBool());
    }

    void geometryRoundTrip_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("expected");
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::newRow("frame") << QStringLiteral("frame") << QRect(100, 120, 900, 600) << QRect(100, 120, 900, 600);
        // Without a window manager the frame is the content: the same place.
        QTest::newRow("content") << QStringLiteral("content") << QRect(60, 80, 1000, 640) << QRect(60, 80, 1000, 640);
        QTest::newRow("missing screen") << QStringLiteral("frame") << QRect(area.right() + 2000, 5000, 900, 600)
                                        << QRect(area.right() + 1 - 900, area.bottom() + 1 - 600, 900, 600);
    }

    void geometryRoundTrip()
    {
        QFETCH(QString, format);
        QFETCH(QRect, stored);
        QFETCH(QRect, expected);
        setSetting(QStringLiteral("mainWindowX"), QString::number(stored.x()));
        setSetting(QStringLiteral("mainWindowY"), QString::number(stored.y()));
        setSetting(QStringLiteral("mainWindowWidth"), QString::number(stored.width()));
        setSetting(QStringLiteral("mainWindowHeight"), QString::number(stored.height()));
        setSetting(QStringLiteral("mainWindowGeometryFormat"), format);
        setSetting(QStringLiteral("mainWindowMaximized"), QStringLiteral("false"));
        QVERIFY(load());
        QTRY_COMPARE(m_window->geometry(), expected);
        unload();
        QCOMPARE(setting(QStringLiteral("mainWindowGeometryFormat")), QStringLiteral("frame"));
        QCOMPARE(QRect(setting(QStringLiteral("mainWindowX")).toInt(), setting(QStringLiteral("mainWindowY")).toInt(),
                       setting(QStringLiteral("mainWindowWidth")).toInt(),
                       setting(QStringLiteral("mainWindowHeight")).toInt()),
                 expected);
    }

    // Without stored bounds: the default size, centred on the screen.
    void geometryDefaultsToCentred()
    {
        for (const char *key : {"mainWindowX", "mainWindowY", "mainWindowWidth", "mainWindowHeight"})
            setSetting(QLatin1String(key), QString());
        QVERIFY(load());
        const QRect area = m_window->screen()->availableGeometry();
        QTRY_COMPARE(m_window->size(), QSize(1280, 800));
        QCOMPARE(m_window->position(), QPoint(area.x() + (area.width() - 1280) / 2, area.y() + (area.height() - 800) / 2));
    }

    // The welcome page, the open menus and the drawer controls.
    void welcomePageAndMenus()
    {
        QVERIFY(load());
        QQuickItem *welcome = childItem(m_window, QStringLiteral("welcomePage"));
        QVERIFY(welcome && welcome->isVisible());
        QTest::qWait(300);
        QVERIFY(saveShot(m_window, QStringLiteral("main-welcome.png")));

        QObject *scanButton = windowObject(QStringLiteral("scanDevicesButton"));
        QVERIFY(scanButton);
        QSignalSpy scanSpy(m_window, SIGNAL(scanDevicesRequested()));
        clickItem(qobject_cast<QQuickItem *>(scanButton));
        QCOMPARE(scanSpy.size(), 1);
        // The scan dialog opens, and background detection pauses while it shows.
        QObject *scanDialog = windowObject(QStringLiteral("deviceScanDialog"));
        QVERIFY(scanDialog);
        QTRY_VERIFY(scanDialog->property("opened").toBool());
        QVERIFY(m_window->property("scanDialogVisible").toBool());
        QVERIFY(!m_window->property("backgroundDetectionActive").toBool());
        QMetaObject::invokeMethod(scanDialog, "close");
        QTRY_VERIFY(!scanDialog->property("visible").toBool());
        QCOMPARE(m_window->property("backgroundDetectionActive").toBool(),
                 m_window->property("applicationActive").toBool());

        // The Tools menu stays hidden until it has entries. The Devices menu
        // offers the scan, and opens the one group manager dialog, which works
        // on the window's manager.
        QVERIFY(!childItem(m_window, QStringLiteral("toolsMenu"))->isVisible());
        QQuickItem *devicesMenu = childItem(m_window, QStringLiteral("devicesMenu"));
        QVERIFY(devicesMenu->isVisible());
        clickItem(devicesMenu);
        QTRY_VERIFY(devicesMenu->property("popupVisible").toBool());
        clickItem(menuEntry(m_window, QStringLiteral("Scan Devices")));
        QCOMPARE(scanSpy.size(), 2);
        QTRY_VERIFY(scanDialog->property("opened").toBool());
        QMetaObject::invokeMethod(scanDialog, "close");
        QTRY_VERIFY(!scanDialog->property("visible").toBool());

        clickItem(devicesMenu);
        QTRY_VERIFY(devicesMenu->property("popupVisible").toBool());
        clickItem(menuEntry(m_window, QStringLiteral("Manage Device Groups")));
        QObject *groupDialog = windowObject(QStringLiteral("deviceGroupManagerDialog"));
        QVERIFY(groupDialog);
        QTRY_VERIFY(groupDialog->property("opened").toBool());
        QCOMPARE(groupDialog->property("deviceGroupManager").value<QObject *>(),
                 m_window->property("deviceGroupManager").value<QObject *>());
        QVERIFY(saveShot(m_window, QStringLiteral("main-group-manager.png")));
        QMetaObject::invokeMethod(groupDialog, "close");
        QTRY_VERIFY(!groupDialog->property("visible").toBool());

        // The restart entry opens the one restart dialog, on the window's manager.
        QVERIFY(devicesMenu->property("restartAdbAvailable").toBool());
        QObject *restartDialog = windowObject(QStringLiteral("adbRestartDialog"));
        QVERIFY(restartDialog);
        QCOMPARE(restartDialog->property("deviceGroupManager").value<QObject *>(),
                 m_window->property("deviceGroupManager").value<QObject *>());
        clickItem(devicesMenu);
        QTRY_VERIFY(devicesMenu->property("popupVisible").toBool());
        clickItem(menuEntry(m_window, QStringLiteral("Restart ADB Server")));
        QTRY_VERIFY(restartDialog->property("visible").toBool());
        QVERIFY(!restartDialog->property("showResult").toBool());
        QMetaObject::invokeMethod(restartDialog, "close");
        QTRY_VERIFY(!restartDialog->property("visible").toBool());

        QQuickItem *settingsMenu = childItem(m_window, QStringLiteral("settingsMenu"));
        clickItem(settingsMenu);
        QTRY_VERIFY(settingsMenu->property("popupVisible").toBool());
        QTest::qWait(200);
        QVERIFY(saveShot(m_window, QStringLiteral("main-settings-menu.png")));
        QMetaObject::invokeMethod(settingsMenu, "closePopup");

        // A tools menu as the later windows fill it: two columns of groups.
        QQuickItem *toolsMenu = childItem(m_window, QStringLiteral("toolsMenu"));
        const auto entry = [](const char *group, int column, const char *key, const char *label) {
            return QVariantMap{{QStringLiteral("group"), QLatin1String(group)}, {QStringLiteral("column"), column},
                               {QStringLiteral("key"), QLatin1String(key)}, {QStringLiteral("label"), QLatin1String(label)}};
        };
        toolsMenu->setProperty("entries", QVariantList{entry("AI", 0, "aiAgentConnection", "AI Agent Connection"),
                                                       entry("Automation", 0, "korvanZizo", "Korvan Zizo"),
                                                       entry("Control Helpers", 1, "gameAssistant", "Game Assistant"),
                                                       entry("Control Helpers", 1, "keyMapping", "Key Mapping")});
        QTRY_VERIFY(toolsMenu->isVisible());
        clickItem(toolsMenu);
        QTRY_VERIFY(toolsMenu->property("popupVisible").toBool());
        QTest::qWait(200);
        QVERIFY(saveShot(m_window, QStringLiteral("main-tools-menu.png")));
        // One bar group: opening Settings closes Tools.
        clickItem(settingsMenu);
        QTRY_VERIFY(settingsMenu->property("popupVisible").toBool());
        QVERIFY(!toolsMenu->property("popupVisible").toBool());
        QMetaObject::invokeMethod(settingsMenu, "closePopup");

        // The drawer: toggle, pin and width kept in the settings.
        QVERIFY(m_window->property("deviceDrawerExpanded").toBool());
        clickItem(childItem(m_window, QStringLiteral("drawerPinButton")));
        QCOMPARE(setting(QStringLiteral("deviceDrawerPinned")), QStringLiteral("false"));
        clickItem(childItem(m_window, QStringLiteral("drawerToggleButton")));
        QVERIFY(!m_window->property("deviceDrawerExpanded").toBool());
        QMetaObject::invokeMethod(m_window, "setDrawerWidth", Q_ARG(QVariant, 5000));
        QCOMPARE(setting(QStringLiteral("deviceDrawerWidth")), QStringLiteral("600"));
        QMetaObject::invokeMethod(m_window, "setDrawerPinned", Q_ARG(QVariant, true));
    }

    // Every control of the settings window writes its key, and reads it back.
    void settingsWindowControlsWriteAndReadBack()
    {
        QQuickWindow *window = presentWindow(QStringLiteral("settingsWindow"));
        QVERIFY(window);
        QTest::qWait(200);
        QVERIFY(saveShot(window, QStringLiteral("settings-window.png")));

        const auto activate = [window](const char *name, int index) {
            QObject *combo = window->findChild<QObject *>(QLatin1String(name));
            QVERIFY2(combo, name);
            combo->setProperty("currentIndex", index);
            QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, index));
        };
        const auto move = [window](const char *name, double value) {
            QObject *slider = window->findChild<QObject *>(QLatin1String(name));
            QVERIFY2(slider, name);
            slider->setProperty("value", value);
            QMetaObject::invokeMethod(slider, "moved");
        };
        activate("languageCombo", 3);
        QCOMPARE(setting(QStringLiteral("locale")), QStringLiteral("ja_JP"));
        activate("themeCombo", 2);
        QCOMPARE(setting(QStringLiteral("theme_id")), QStringLiteral("warmAmber"));
        activate("appearanceCombo", 1);
        QCOMPARE(setting(QStringLiteral("appearance_mode")), QStringLiteral("light"));
        move("brightnessSlider", 0.15);
        QCOMPARE(setting(QStringLiteral("display_brightness")), QStringLiteral("0.15"));
        move("saturationSlider", 1.5);
        QCOMPARE(setting(QStringLiteral("display_saturation")), QStringLiteral("1.50"));
        activate("rendererCombo", 1);
        QCOMPARE(setting(QStringLiteral("video_renderer_backend")), QStringLiteral("opengl"));
        clickItem(childItem(window, QStringLiteral("bigScreenWindowSwitch")));
        QCOMPARE(setting(QStringLiteral("bigScreenUseWindowMode")), QStringLiteral("true"));
        clickItem(childItem(window, QStringLiteral("diagnosticSwitch")));
        QCOMPARE(setting(QStringLiteral("diagnostic_logging_enabled")), QStringLiteral("false"));
        const QString oldRoot = AppConfig::instance()->getDataRootPath();
        QTemporaryDir newRoot;
        QObject *folder = window->findChild<QObject *>(QStringLiteral("dataFolderField"));
        folder->setProperty("text", newRoot.path());
        QMetaObject::invokeMethod(folder, "editingFinished");
        QCOMPARE(setting(QStringLiteral("data_root_path")), newRoot.path());

        // Read back: every control shows what the settings hold.
        QMetaObject::invokeMethod(window, "reload");
        QCOMPARE(window->findChild<QObject *>(QStringLiteral("languageCombo"))->property("currentIndex").toInt(), 3);
        QCOMPARE(window->findChild<QObject *>(QStringLiteral("themeCombo"))->property("currentIndex").toInt(), 2);
        QCOMPARE(window->findChild<QObject *>(QStringLiteral("appearanceCombo"))->property("currentIndex").toInt(), 1);
        QCOMPARE(window->findChild<QObject *>(QStringLiteral("brightnessSlider"))->property("value").toDouble(), 0.15);
        QCOMPARE(window->findChild<QObject *>(QStringLiteral("saturationSlider"))->property("value").toDouble(), 1.5);
        QCOMPARE(window->findChild<QObject *>(QStringLiteral("rendererCombo"))->property("currentIndex").toInt(), 1);
        QVERIFY(window->findChild<QObject *>(QStringLiteral("bigScreenWindowSwitch"))->property("checked").toBool());
        QVERIFY(!window->findChild<QObject *>(QStringLiteral("diagnosticSwitch"))->property("checked").toBool());
        QCOMPARE(folder->property("text").toString(), newRoot.path());

        // Export: a good path writes the log, a bad one says why it failed.
        AppConfig::instance()->setDiagnosticLoggingEnabled(true);
        QTemporaryDir exportDir;
        const QString target = exportDir.filePath(AppConfig::instance()->getDiagnosticLogExportFileName());
        QVariant done;
        QMetaObject::invokeMethod(window, "exportLogTo", Q_RETURN_ARG(QVariant, done), Q_ARG(QVariant, target));
        QVERIFY(done.toBool());
        QVERIFY(QFile::exists(target));
        QMetaObject::invokeMethod(window, "exportLogTo", Q_RETURN_ARG(QVariant, done),
                                  Q_ARG(QVariant, exportDir.filePath(QStringLiteral("missing/folder/x.log"))));
        QVERIFY(!done.toBool());
        const QString message = window->property("exportMessage").toString();
        QVERIFY2(message.startsWith(QStringLiteral("Export failed: ")), qPrintable(message));
        QVERIFY(message.size() > QStringLiteral("Export failed: ").size());

        setSetting(QStringLiteral("locale"), QStringLiteral("en_US"));
        AppConfig::instance()->setDataRootPath(oldRoot);
        AppConfig::instance()->setVideoRendererBackend(QStringLiteral("native"));
    }

    void humanLikeInputWindowControls()
    {
        QQuickWindow *window = presentWindow(QStringLiteral("humanLikeInputWindow"));
        QVERIFY(window);
        struct Row
        {
            const char *name;
            const char *enabledKey;
            const char *percentKey;
        };
        const Row rows[] = {
            {"keymapCoordinate", "keymap_coordinate_jitter_enabled", "keymap_coordinate_jitter_percent"},
            {"keymapDelay", "keymap_delay_jitter_enabled", "keymap_delay_jitter_percent"},
            {"macroCoordinate", "macro_coordinate_jitter_enabled", "macro_coordinate_jitter_percent"},
            {"macroDelay", "macro_delay_jitter_enabled", "macro_delay_jitter_percent"},
            {"groupControlCoordinate", "group_control_coordinate_jitter_enabled",
             "group_control_coordinate_jitter_percent"},
        };
        int percent = 3;
        for (const Row &row : rows) {
            clickItem(childItem(window, QLatin1String(row.name) + QStringLiteral("Switch")));
            QCOMPARE(setting(QLatin1String(row.enabledKey)), QStringLiteral("true"));
            QCOMPARE(setting(QStringLiteral("anti_detection_enabled")), QStringLiteral("true"));
            QObject *slider = childItem(window, QLatin1String(row.name) + QStringLiteral("Slider"));
            QVERIFY(slider);
            QCOMPARE(slider->property("to").toInt(), 20);
            slider->setProperty("value", percent);
            QMetaObject::invokeMethod(slider, "moved");
            QCOMPARE(setting(QLatin1String(row.percentKey)), QString::number(percent));
            ++percent;
        }
        QObject *delay = window->findChild<QObject *>(QStringLiteral("baseDelaySlider"));
        QCOMPARE(delay->property("stepSize").toInt(), 50);
        QCOMPARE(delay->property("to").toInt(), 1000);
        delay->setProperty("value", 350);
        QMetaObject::invokeMethod(delay, "moved");
        QCOMPARE(setting(QStringLiteral("group_control_base_delay_ms")), QStringLiteral("350"));
        QTest::qWait(200);
        QVERIFY(saveShot(window, QStringLiteral("human-like-input-window.png")));

        // The master switch is on while any row is.
        for (int i = 0; i < 4; ++i)
            clickItem(childItem(window, QLatin1String(rows[i].name) + QStringLiteral("Switch")));
        QCOMPARE(setting(QStringLiteral("anti_detection_enabled")), QStringLiteral("true"));
        clickItem(childItem(window, QStringLiteral("turnAllOffButton")));
        for (const Row &row : rows)
            QCOMPARE(setting(QLatin1String(row.enabledKey)), QStringLiteral("false"));
        QCOMPARE(setting(QStringLiteral("anti_detection_enabled")), QStringLiteral("false"));
        QCOMPARE(setting(QStringLiteral("keymap_coordinate_jitter_percent")), QStringLiteral("3"));
        QVERIFY(!childItem(window, QStringLiteral("keymapCoordinateSwitch"))->property("checked").toBool());
    }

    void shortcutWindowRecordsRefusesAndResets()
    {
        QQuickWindow *window = presentWindow(QStringLiteral("shortcutSettingsWindow"));
        QVERIFY(window);
        QObject *manager = m_window->property("shortcutManager").value<QObject *>();
        QVERIFY(manager->property("shortcutSettingsOpen").toBool());

        QQuickItem *drawer = childItem(window, QStringLiteral("sequence_shortcut_toggle_drawer"));
        clickItem(drawer);
        QCOMPARE(window->property("recordingKey").toString(), QStringLiteral("shortcut_toggle_drawer"));
        QTest::keyClick(window, Qt::Key_Control, Qt::ControlModifier); // a modifier alone waits
        QCOMPARE(window->property("recordingKey").toString(), QStringLiteral("shortcut_toggle_drawer"));
        QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(setting(QStringLiteral("shortcut_toggle_drawer")), QStringLiteral("Ctrl+Shift+D"));
        QCOMPARE(manager->property("shortcutToggleDrawer").toString(), QStringLiteral("Ctrl+Shift+D"));

        // A sequence another shortcut holds is refused.
        clickItem(drawer);
        QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(setting(QStringLiteral("shortcut_toggle_drawer")), QStringLiteral("Ctrl+Shift+D"));
        QCOMPARE(window->property("refusal").toString(), QStringLiteral("Already used by Toggle Full Screen"));
        QTest::qWait(200);
        QVERIFY(saveShot(window, QStringLiteral("shortcut-window.png")));

        // Esc cancels; Reset to Default brings the default back.
        clickItem(drawer);
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(window->property("recordingKey").toString(), QString());
        QCOMPARE(setting(QStringLiteral("shortcut_toggle_drawer")), QStringLiteral("Ctrl+Shift+D"));
        clickItem(childItem(window, QStringLiteral("reset_shortcut_toggle_drawer")));
        QCOMPARE(setting(QStringLiteral("shortcut_toggle_drawer")), QStringLiteral("Ctrl+B"));
        window->close();
        QTRY_VERIFY(!manager->property("shortcutSettingsOpen").toBool());
    }

    // Work refused for want of a sign-in opens the window's sign-in dialog;
    // signed in, the request is answered by nothing.
    void refusedWorkOpensTheSignInDialog()
    {
        QVERIFY(load());
        QObject *dialog = windowObject(QStringLiteral("memberLoginDialog"));
        QVERIFY(dialog);
        QVERIFY(!UserSession::instance()->isLoggedIn());
        UserSession::instance()->requestSignIn();
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(!dialog->property("registering").toBool());
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());

        QVERIFY(UserSession::instance()->signIn(QStringLiteral("u1"), QStringLiteral("a@b.c"), QStringLiteral("t"),
                                                QStringLiteral("r")));
        UserSession::instance()->requestSignIn();
        QTest::qWait(50);
        QVERIFY(!dialog->property("visible").toBool());
        UserSession::instance()->signOut();
    }

    // The grid toolbar's settings button opens the one group settings window,
    // on the window's manager and placed over the main window.
    void groupSettingsFromTheToolbar()
    {
        QVERIFY(load());
        QObject *settings = windowObject(QStringLiteral("groupSettingsWindow"));
        QVERIFY(settings);
        QCOMPARE(settings->property("deviceGroupManager").value<QObject *>(),
                 m_window->property("deviceGroupManager").value<QObject *>());
        QCOMPARE(settings->property("hostWindow").value<QObject *>(), static_cast<QObject *>(m_window));
        QMetaObject::invokeMethod(m_window, "openGroupSettings",
                                  Q_ARG(QVariant, m_window->property("deviceGroupManager")));
        QTRY_VERIFY(settings->property("visible").toBool());
        QMetaObject::invokeMethod(settings, "close");
        QTRY_VERIFY(!settings->property("visible").toBool());
    }

    // The mode button: single group, vertical, horizontal, single group; the
    // panel shows the view while the "Local" page is current and a group is
    // pinned, else "No pinned groups"; Fit Width reaches the view's settings.
    void multiGroupModeButtonCyclesAndThePanelFollows()
    {
        setSetting(QStringLiteral("localMultiGroupMode"), QStringLiteral("false"));
        setSetting(QStringLiteral("multiGroupLayoutMode"), QStringLiteral("horizontal"));
        setSetting(QStringLiteral("multiGroupCardWidth"), QStringLiteral("240"));
        QVERIFY(load());
        auto *manager = m_window->property("deviceGroupManager").value<DeviceGroupManager *>();
        QVERIFY(manager);
        const QList<DeviceGroup *> pinned = manager->pinnedGroups();
        for (DeviceGroup *group : pinned)
            manager->unpinGroup(group);
        QObject *settings = m_window->property("multiGroupViewSettings").value<QObject *>();
        QVERIFY(settings);
        QQuickItem *button = childItem(m_window, QStringLiteral("multiGroupModeButton"));
        QQuickItem *panel = childItem(m_window, QStringLiteral("multiGroupPanel"));
        QQuickItem *label = childItem(m_window, QStringLiteral("noPinnedGroupsLabel"));
        QVERIFY(button && panel && label);
        QVERIFY(!panel->isVisible());

        clickItem(button);
        QVERIFY(m_window->property("localMultiGroupMode").toBool());
        QCOMPARE(settings->property("layoutMode").toString(), QStringLiteral("vertical"));
        QCOMPARE(setting(QStringLiteral("localMultiGroupMode")), QStringLiteral("true"));
        QTRY_VERIFY(panel->isVisible());
        QVERIFY(label->isVisible());
        QVERIFY(!childItem(m_window, QStringLiteral("welcomePage"))->isVisible());

        manager->pinGroup(manager->currentSelectedGroup());
        QTRY_VERIFY(!label->isVisible());
        auto *view = m_window->property("multiGroupView").value<QQuickItem *>();
        QVERIFY(view);
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(view->property("layoutMode").toString(), QStringLiteral("vertical"));

        QSignalSpy written(AppConfig::instance(), &AppConfig::appSettingChanged);
        clickItem(childItem(m_window, QStringLiteral("fitWidthButton")));
        QTRY_VERIFY(std::any_of(written.cbegin(), written.cend(), [](const QList<QVariant> &args) {
            return args.at(0).toString() == QStringLiteral("multiGroupCardWidth");
        }));
        QCOMPARE(view->property("unifiedCardWidth").toInt(), settings->property("cardWidth").toInt());

        clickItem(button);
        QVERIFY(m_window->property("localMultiGroupMode").toBool());
        QCOMPARE(settings->property("layoutMode").toString(), QStringLiteral("horizontal"));
        QCOMPARE(view->property("layoutMode").toString(), QStringLiteral("horizontal"));
        saveShot(m_window, QStringLiteral("multigroup_mainwindow.png"));

        // Another drawer page hides the panel; the mode stays on.
        QQuickItem *tabs = childItem(m_window, QStringLiteral("drawerTabs"));
        if (tabs) {
            tabs->setProperty("currentIndex", 1);
            QTRY_VERIFY(!panel->isVisible());
            tabs->setProperty("currentIndex", 0);
            QTRY_VERIFY(panel->isVisible());
        }

        clickItem(button);
        QVERIFY(!m_window->property("localMultiGroupMode").toBool());
        QCOMPARE(settings->property("layoutMode").toString(), QStringLiteral("vertical"));
        QCOMPARE(setting(QStringLiteral("localMultiGroupMode")), QStringLiteral("false"));
        QTRY_VERIFY(!panel->isVisible());
        QTRY_VERIFY(!m_window->property("multiGroupView").value<QQuickItem *>());
    }

    void aboutDialog()
    {
        QVERIFY(load());
        QObject *about = windowObject(QStringLiteral("aboutDialog"));
        QMetaObject::invokeMethod(about, "open");
        QTRY_VERIFY(about->property("opened").toBool());
        QCOMPARE(childItem(m_window, QStringLiteral("aboutVersion"))->property("text").toString(),
                 QStringLiteral("Version 4.12.0"));
        QVERIFY(childItem(m_window, QStringLiteral("aboutBuild"))->property("text").toString().startsWith(
            QStringLiteral("Release Build · ")));
        QTest::qWait(200);
        QVERIFY(saveShot(m_window, QStringLiteral("main-about.png")));
    }
};

KORVAN_GUI_TEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
