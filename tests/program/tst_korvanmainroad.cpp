// The main road through Korvan as a new user walks it, on the real program
// under the X server of the test with a fresh data folder: four phones behind
// the fake adb (two on USB, one over Wi-Fi, each showing a picture of its
// own, and one that has not allowed USB debugging), driven with X pointer
// and key events and checked on screen grabs and in the stand-ins' control
// logs. The steps share one run of the program, in order; the last one quits
// it and starts it again on the same data folder.
#include "FarmPhones.h"
#include "KorvanRun.h"
#include "ProgramScreen.h"
#include "app/AppConfig.h"
#include "automation/KorvanZizoAssets.h"
#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/KorvanZizoProfileStore.h"
#include "automation/mcp/McpAccessToken.h"
#include "automation/mcp/McpSdkClient.h"
#include "support/KorvanGuiTestMain.h"
#include "support/MainWindowPreset.h"
#include "support/SlowMachine.h"
#include "support/demo/DemoPhones.h"
#include "support/fake_adb/FakeAdb.h"
#include "support/fake_scrcpy_server/FakeScrcpyPhone.h"
#include "support/fake_web_service/FakeWebService.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtTest/QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <time.h>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace FarmPhones;
using namespace ProgramScreen;

namespace {

const QString kOutputDir = QStringLiteral(KORVAN_TEST_OUTPUT_DIR);

// The three ready phones of the scan, in its order, and the pictures their
// stand-ins show: the first its screen in four colours (the Zizo template
// is cut from where they meet), the others one colour each.
constexpr int kReadyPhones = 3;
const Yuv kRed{81, 90, 240}, kGreen{145, 54, 34}, kBlue{41, 240, 110}, kYellow{210, 16, 146};
const Yuv kMagenta{105, 200, 200}, kCyan{170, 166, 16};
const QList<Yuv> kPictures[kReadyPhones] = {{kRed, kGreen, kBlue, kYellow}, {kMagenta}, {kCyan}};

// The phones the later steps use: the second has the key-mapping profile,
// the third the macro, the first the Zizo profile.
constexpr int kKeyMapPhone = 1, kMacroPhone = 2, kZizoPhone = 0;
const QString kKeyMapProfile = QStringLiteral("Tap K");
constexpr double kKeyTapX = 0.25, kKeyTapY = 0.75;
const QString kMacroProfile = QStringLiteral("Two Taps");
constexpr int kMacroPressMs = 60, kMacroGapMs = 400;
const QPointF kMacroTaps[] = {{0.3, 0.3}, {0.7, 0.6}};

// A card's title bar, its buttons' centres from the right edge of the
// phone's picture (the control column lies between them): group control,
// the Zizo menu and the macro menu.
constexpr int kTitleBarAbovePicture = 16;
constexpr int kGroupControlButton = -129, kZizoMenu = -24, kMacroMenu = 20;
// A title-bar menu opens below its 17-pixel button, 4 pixels apart; its
// entries (28 pixels, 2 apart, from 6 pixels in) are the chooser, the
// current profile (18 pixels), Run and Stop.
constexpr int kRunEntryBelowButton = -17 / 2 + 17 + 4 + 6 + 28 + 2 + 18 + 2 + 14;

// The device drawer's rows (pinned at 300 pixels): a phone's name starts 38
// pixels in, the first row's middle 140 pixels down, one row every 40.
constexpr int kDrawerNameLeft = 38, kDrawerNameRight = 160, kDrawerFirstRow = 140, kDrawerRowPitch = 40;

// How many rows of the drawer, from the top, show a name.
int drawerRows(const QImage &screen)
{
    int rows = 0;
    for (;; ++rows) {
        int bright = 0;
        const int middle = kDrawerFirstRow + rows * kDrawerRowPitch;
        for (int y = middle - 8; y <= middle + 8 && y < screen.height(); ++y) {
            for (int x = kDrawerNameLeft; x < kDrawerNameRight; ++x) {
                const QColor c = screen.pixelColor(x, y);
                bright += (c.red() > 170 && c.green() > 170 && c.blue() > 170) ? 1 : 0;
            }
        }
        if (bright < 30)
            return rows;
    }
}

// Whether the icon around `at` is drawn in the danger red (a running action).
bool redAround(const QImage &screen, const QPoint &at)
{
    int red = 0;
    for (int y = at.y() - 6; y <= at.y() + 6; ++y) {
        for (int x = at.x() - 6; x <= at.x() + 6; ++x) {
            const QColor c = screen.pixelColor(x, y);
            red += (c.red() > 180 && c.green() < 130 && c.blue() < 130) ? 1 : 0;
        }
    }
    return red > 10;
}

const char *serialOf(int phone)
{
    return DemoPhones::kPhones[phone].serial;
}

// The frame the stand-in sends for a phone: its screen scaled so that the
// longer side fits the group's default limit (1280), sides a multiple of 8.
QSize frameSizeOf(int phone)
{
    const int width = DemoPhones::kPhones[phone].screenWidth;
    const int height = DemoPhones::kPhones[phone].screenHeight;
    const double scale = std::min(1.0, 1280.0 / std::max(width, height));
    const auto align = [](double v) { return std::max(16, int(v) / 8 * 8); };
    return {align(width * scale), align(height * scale)};
}

QJsonObject pictureBehaviour(int phone)
{
    QJsonArray yuv;
    for (const Yuv &colour : kPictures[phone]) {
        const QJsonArray triple{colour.y, colour.u, colour.v};
        if (kPictures[phone].size() == 1)
            yuv = triple;
        else
            yuv.append(triple);
    }
    const DemoPhones::Phone &facts = DemoPhones::kPhones[phone];
    return {{"picture", kPictures[phone].size() == 1 ? "solid" : "quadrants"},
            {"yuv", yuv},
            {"screenWidth", facts.screenWidth},
            {"screenHeight", facts.screenHeight}};
}

// The first phone's frame as the screen shows it: the four colours meeting
// at its centre.
QImage quadrantFrame(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int halfW = size.width() / 2, halfH = size.height() / 2;
    const QRect parts[] = {{0, 0, halfW, halfH},
                           {halfW, 0, size.width() - halfW, halfH},
                           {0, halfH, halfW, size.height() - halfH},
                           {halfW, halfH, size.width() - halfW, size.height() - halfH}};
    for (int q = 0; q < 4; ++q)
        painter.fillRect(parts[q], fullRangeColour(kPictures[0].at(q)));
    return image;
}

QImage filled(const QColor &colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

qint64 monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The whole screen, grabbed by this process (far quicker than the grab
// program, for timing what the screen shows).
QImage grabHere()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

bool pointerDrag(const QPoint &from, const QList<QPoint> &through)
{
    QStringList arguments{QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()),
                          QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")};
    for (const QPoint &point : through)
        arguments << QStringLiteral("mousemove") << QStringLiteral("--sync") << QString::number(point.x())
                  << QString::number(point.y());
    arguments << QStringLiteral("mouseup") << QStringLiteral("1");
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool pointerTo(const QPoint &at)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                                         QString::number(at.x()), QString::number(at.y())})
           == 0;
}

bool pressKey(const QString &key)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}) == 0;
}

// The frame point under a screen point of a picture shown in `area`.
QPoint framePoint(const QRect &area, const QSize &frame, const QPoint &screen)
{
    return {int(double(screen.x() - area.left()) * frame.width() / area.width()),
            int(double(screen.y() - area.top()) * frame.height() / area.height())};
}

// A touch within two screen pixels of `expected` (frame pixels).
bool near(const Touch &touch, const QPoint &expected, const QRect &area)
{
    const double xTolerance = 2.0 * touch.width / area.width() + 1;
    const double yTolerance = 2.0 * touch.height / area.height() + 1;
    return qAbs(touch.x - expected.x()) <= xTolerance && qAbs(touch.y - expected.y()) <= yTolerance;
}

QString describe(const std::vector<Touch> &touches)
{
    QStringList parts;
    for (const Touch &touch : touches)
        parts << QStringLiteral("%1@%2,%3/%4x%5")
                     .arg(touch.action).arg(touch.x).arg(touch.y).arg(touch.width).arg(touch.height);
    return parts.join(QLatin1Char(' '));
}

std::vector<Touch> touchesSince(const FakeScrcpyPhone &phone, size_t from)
{
    std::vector<Touch> all = touchesOf(phone);
    return from < all.size() ? std::vector<Touch>(all.begin() + qsizetype(from), all.end()) : std::vector<Touch>();
}

// Down and up pairs among `touches` (moves between them ignored).
std::vector<std::pair<Touch, Touch>> taps(const std::vector<Touch> &touches)
{
    std::vector<std::pair<Touch, Touch>> found;
    std::optional<Touch> down;
    for (const Touch &touch : touches) {
        if (touch.action == 0)
            down = touch;
        else if (touch.action == 1 && down) {
            found.emplace_back(*down, touch);
            down.reset();
        }
    }
    return found;
}

void writeJson(const QString &path, const QJsonObject &object)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QVERIFY(file.write(QJsonDocument(object).toJson()) > 0);
}

// Korvan's CPU time so far (user and system, milliseconds) and resident
// memory (kB), from /proc.
struct ProcessUse
{
    qint64 cpuMs = -1;
    qint64 residentKb = -1;
};

ProcessUse processUse(qint64 pid)
{
    ProcessUse use;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // Fields after the command name, which ends with the last ')'.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 13)
            use.cpuMs = (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / sysconf(_SC_CLK_TCK);
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                use.residentKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return use;
}

} // namespace

class KorvanMainRoadTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void scanAndAddToNewGroup();
    void mirrorTheGroup();
    void touchAndDragInACard();
    void groupControlReplays();
    void keyMappingTap();
    void macroReplay();
    void zizoWaitThenTap();
    void mcpClient();
    void quitAndStartAgain();

private:
    void startKorvan();
    // Scan, which lists the ready phones `listed` (in no group yet) and the
    // unauthorised one, tick the rows `ticked` and add them to the current
    // group, which then shows `groupSize` phones in the drawer; screen grabs
    // named after `step`.
    void addThroughScan(const QString &step, const QList<int> &listed, const QList<int> &ticked, int groupSize);
    // Saves the screen for the step's record in the build folder.
    void keepScreen(const QString &step)
    {
        const QString path = kOutputDir + QStringLiteral("/mainroad-%1.png").arg(step);
        QVERIFY2(!grabScreen(path).isNull(), qPrintable(path));
    }
    // Where each ready phone's picture shows, found on one screen grab.
    bool findPictures(const QImage &screen);
    QRect pictureOf(int phone) const { return m_areas[phone]; }
    // The centre of a title-bar button of a phone's card, given by its
    // distance from the right edge of the phone's picture.
    QPoint titleBarPoint(int phone, int fromPictureRight) const;
    // Opens a title-bar menu of a phone's card by resting the pointer on it
    // and clicks its Run entry `entryInset` pixels right of the button's
    // centre (a point the opening menu covers, to see it open).
    bool runFromCardMenu(int phone, int menuFromPictureRight, int entryInset);
    static bool connectClient(McpDeviceTest::SdkClient &client);
    // The group, the key-mapping profiles and the macros, as the MCP
    // client reads them.
    static QJsonObject savedState(McpDeviceTest::SdkClient &client);

    FakeWebService m_service;
    FakeAdb m_adb;
    std::vector<std::unique_ptr<FakeScrcpyPhone>> m_phones;
    std::unique_ptr<KorvanRun> m_run;
    // What the MCP client read before the program quit.
    QJsonObject m_saved;
    QRect m_areas[kReadyPhones];
    QTemporaryDir m_scratch;
    QString m_grabPath;
};

void KorvanMainRoadTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server (the test runs under xvfb-run)");
    // Another program test of this machine may hold the port for a while.
    QVERIFY2(QTest::qWaitFor([] { return !mcpPortAnswers(); }, KorvanTest::scaledMs(60000)),
             qPrintable(mcpPortTakenText()));
    QVERIFY(m_service.listen());
    QVERIFY(m_scratch.isValid());
    m_grabPath = kOutputDir + QStringLiteral("/mainroad-screen.png");
    m_service.setAppInfoReply(*FakeWebService::scenario(QStringLiteral("current")));

    m_adb.fallback(QString());
    m_adb.on({QStringLiteral("kill-server")}, QString());
    m_adb.on({QStringLiteral("devices"), QStringLiteral("-l")}, DemoPhones::devicesListing());
    for (int phone = 0; phone < kReadyPhones; ++phone)
        m_phones.push_back(std::make_unique<FakeScrcpyPhone>(m_adb, QLatin1String(serialOf(phone)),
                                                             pictureBehaviour(phone)));

    // The data folder's files a user would have made with the pickers: a
    // key-mapping profile with K mapped to a tap, a macro of two taps, and
    // the generated wait-then-tap Zizo profile with its template cut from
    // the first phone's frame; each chosen for its phone.
    AppConfig *config = AppConfig::instance();
    writeJson(config->getKeyMappingSavePath() + QStringLiteral("/profiles/Tap_K.json"),
              QJsonObject{{"version", "2.1"},
                          {"name", kKeyMapProfile},
                          {"baseScreenWidth", DemoPhones::kPhones[kKeyMapPhone].screenWidth},
                          {"baseScreenHeight", DemoPhones::kPhones[kKeyMapPhone].screenHeight},
                          {"layers", QJsonArray{QJsonObject{
                                         {"id", "layer-1"},
                                         {"name", "layer-1"},
                                         {"mappings", QJsonArray{QJsonObject{{"keyCode", int(Qt::Key_K)},
                                                                             {"keyDisplay", "K"},
                                                                             {"type", 0},
                                                                             {"x", kKeyTapX},
                                                                             {"y", kKeyTapY}}}}}}}});
    QJsonArray macroEvents;
    for (const QPointF &tap : kMacroTaps) {
        const bool first = macroEvents.isEmpty();
        for (const auto &[type, buttons, delay] : {std::tuple{2, 1, first ? 0 : kMacroGapMs}, std::tuple{3, 0, kMacroPressMs}})
            macroEvents.append(QJsonObject{{"kind", "mouse"}, {"trackId", 0}, {"eventType", type},
                                           {"xRatio", tap.x()}, {"yRatio", tap.y()}, {"button", 1},
                                           {"buttons", buttons}, {"modifiers", 0}, {"source", "mouse"},
                                           {"delayMs", delay}});
    }
    const QString macroFolder = config->getMacroSavePath();
    writeJson(macroFolder + QStringLiteral("/profiles/Two_Taps.json"),
              QJsonObject{{"version", "1.1"}, {"name", kMacroProfile}, {"repeatEnabled", false},
                          {"repeatIntervalMs", 0}, {"repeatCount", 1}, {"events", macroEvents}});
    writeJson(macroFolder + QStringLiteral("/macro_index.json"),
              QJsonObject{{"version", "2.0"}, {"currentProfile", QString()},
                          {"profiles", QJsonArray{QJsonObject{{"name", kMacroProfile}, {"file", "Two_Taps.json"}}}}});

    const KorvanZizo::KorvanZizoTemplateAssetResult asset = KorvanZizo::createTemplateAssetFromFrame(
        quadrantFrame(frameSizeOf(kZizoPhone)), QRectF(0.35, 0.4, 0.3, 0.2),
        KorvanZizo::automationTemplatesDirectoryPath(), QStringLiteral("meeting_colours"), QString());
    QVERIFY2(asset.success, qPrintable(asset.error));
    const KorvanZizo::KorvanZizoProfileLoadResult zizo = KorvanZizo::KorvanZizoProfileStore::writeWaitImageClickProfileFromAsset(
        KorvanZizo::generatedVisionMatchTapProfilePath(), asset.metadata, QRectF(0, 0, 1, 1),
        QStringLiteral("gray"), 0.8);
    QVERIFY2(zizo.ok, qPrintable(zizo.error));

    QSettings selections(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvan-Veviv"),
                         QStringLiteral("DeviceProfileSelections"));
    selections.setValue(QLatin1String(serialOf(kKeyMapPhone)) + QStringLiteral("/keyMappingProfile"), kKeyMapProfile);
    selections.setValue(QLatin1String(serialOf(kMacroPhone)) + QStringLiteral("/macroProfile"), kMacroProfile);
    selections.setValue(QLatin1String(serialOf(kZizoPhone)) + QStringLiteral("/automationProfilePath"), zizo.path);
    selections.sync();

    KorvanTest::presetMainWindow();
    startKorvan();
}

void KorvanMainRoadTest::startKorvan()
{
    m_run = std::make_unique<KorvanRun>(m_service.baseUrl());
    m_run->quitAtEnd = true;
    QVERIFY2(m_run->process.waitForStarted(KorvanTest::scaledMs(5000)), qPrintable(m_run->process.errorString()));
    QTRY_VERIFY2_WITH_TIMEOUT(mcpPortAnswers(), m_run->output.constData(), KorvanTest::scaledMs(kStartMs));
    QTRY_VERIFY_WITH_TIMEOUT(m_run->output.contains("Restored window bounds:"), KorvanTest::scaledMs(10000));
}

bool KorvanMainRoadTest::findPictures(const QImage &screen)
{
    for (int phone = 0; phone < kReadyPhones; ++phone) {
        QRect area;
        for (const Yuv &colour : kPictures[phone]) {
            const QRect part = areaOf(screen, fullRangeColour(colour));
            if (part.width() < 20)
                return false;
            area |= part;
        }
        m_areas[phone] = area;
    }
    return true;
}

QPoint KorvanMainRoadTest::titleBarPoint(int phone, int fromPictureRight) const
{
    const QRect area = pictureOf(phone);
    return {area.right() + fromPictureRight, area.top() - kTitleBarAbovePicture};
}

void KorvanMainRoadTest::addThroughScan(const QString &step, const QList<int> &listed, const QList<int> &ticked,
                                        int groupSize)
{
    QVERIFY(m_run);
    const qsizetype callsBefore = m_adb.calls().size();
    QVERIFY2(openScanDialog(m_grabPath, m_run->output), m_run->output.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(m_run->output.contains("Device connection issues changed: unauthorized= 1"),
                              m_run->output.constData(), KorvanTest::scaledMs(10000));
    QList<bool> ready(listed.size(), true);
    ready << false;
    const bool rowsShown =
        QTest::qWaitFor([&] { return scanRowsShow(grabScreen(m_grabPath), ready); }, KorvanTest::scaledMs(10000));
    keepScreen(step + QStringLiteral("-scan"));
    QVERIFY2(rowsShown, qPrintable(QStringLiteral("%1 ready rows, then the unauthorised phone").arg(listed.size())));

    // Each added phone reads its facts through adb; the unauthorised one is
    // never addressed.
    QList<int> phones;
    for (int index : ticked)
        phones << listed.at(index);
    const auto allAsked = [this, callsBefore, &phones] {
        const QList<QStringList> calls = m_adb.calls().mid(callsBefore);
        for (int phone : phones) {
            const bool asked = std::any_of(calls.cbegin(), calls.cend(), [phone](const QStringList &call) {
                return call.size() > 1 && call.at(0) == QLatin1String("-s") && call.at(1) == QLatin1String(serialOf(phone));
            });
            if (!asked)
                return false;
        }
        return true;
    };
    QList<QPoint> clicks;
    for (int index : ticked)
        clicks << row(index);
    clicks << kAddToGroup;
    QVERIFY2(clickUntil(clicks, allAsked, 5000), m_run->output.constData());
    for (const QStringList &call : m_adb.calls())
        QVERIFY2(!call.contains(QLatin1String(DemoPhones::kPhones[3].serial)), qPrintable(call.join(' ')));
    // The dialog closes and the drawer lists the phones of the group.
    QVERIFY2(QTest::qWaitFor([&] { return drawerRows(grabScreen(m_grabPath)) == groupSize; },
                             KorvanTest::scaledMs(10000)),
             qPrintable(QStringLiteral("%1 rows in the drawer").arg(drawerRows(grabScreen(m_grabPath)))));
    keepScreen(step + QStringLiteral("-drawer"));
}

void KorvanMainRoadTest::scanAndAddToNewGroup()
{
    addThroughScan(QStringLiteral("1"), {0, 1, 2}, {0, 1, 2}, kReadyPhones);
}

void KorvanMainRoadTest::mirrorTheGroup()
{
    QVERIFY(m_run);
    const auto allConnected = [this] {
        return std::all_of(m_phones.cbegin(), m_phones.cend(),
                           [](const auto &phone) { return !phone->events(QStringLiteral("connected")).isEmpty(); });
    };
    QVERIFY2(clickUntil({kStartMirroring}, allConnected, 15000), m_run->output.constData());
    QVERIFY2(QTest::qWaitFor([&] { return findPictures(grabScreen(m_grabPath)); }, KorvanTest::scaledMs(30000)),
             "each phone's own picture in a card of its own");
    for (int a = 0; a < kReadyPhones; ++a) {
        for (int b = a + 1; b < kReadyPhones; ++b)
            QVERIFY2(!m_areas[a].intersects(m_areas[b]), "cards apart");
    }
    keepScreen(QStringLiteral("2-mirroring"));

    // Korvan's use while three phones stream at 60 fps: CPU over ten
    // seconds and the most resident memory seen.
    const qint64 pid = m_run->process.processId();
    const ProcessUse before = processUse(pid);
    QElapsedTimer window;
    window.start();
    qint64 peakKb = before.residentKb;
    (void)QTest::qWaitFor([&] {
        peakKb = std::max(peakKb, processUse(pid).residentKb);
        return window.elapsed() >= 10000;
    }, 20000);
    const ProcessUse after = processUse(pid);
    QVERIFY(before.cpuMs >= 0 && after.cpuMs >= before.cpuMs);
    qInfo().noquote() << QStringLiteral("PERF cpu %1% of one core over %2 ms, resident memory %3 MB (peak %4 MB)")
                             .arg(100.0 * double(after.cpuMs - before.cpuMs) / double(window.elapsed()), 0, 'f', 1)
                             .arg(window.elapsed())
                             .arg(double(after.residentKb) / 1024.0, 0, 'f', 1)
                             .arg(double(peakKb) / 1024.0, 0, 'f', 1);

    // From a frame leaving the stand-in to its pixels on the screen: the
    // second phone's picture turns black, then white, and so on; each time
    // the screen is grabbed until the card shows it.
    FakeScrcpyPhone &phone = *m_phones[1];
    const QString images[] = {m_scratch.filePath(QStringLiteral("black.png")),
                              m_scratch.filePath(QStringLiteral("white.png"))};
    QVERIFY(filled(Qt::black).save(images[0]));
    QVERIFY(filled(Qt::white).save(images[1]));
    const QPoint probe = pictureOf(1).center();
    QList<qint64> delays;
    for (int sample = 0; sample < 8; ++sample) {
        const bool white = sample % 2 == 1;
        const qsizetype sentBefore = phone.events(QStringLiteral("screenImageSent")).size();
        phone.send({{"screenImage", images[white ? 1 : 0]}});
        qint64 shownBy = -1;
        const bool shown = QTest::qWaitFor([&] {
            const QImage now = grabHere();
            const qint64 grabbed = monotonicMs();
            const int level = qGray(now.pixel(probe));
            if (white ? level > 200 : level < 50) {
                shownBy = grabbed;
                return true;
            }
            return false;
        }, KorvanTest::scaledMs(5000));
        QVERIFY2(shown, "the card shows the new picture");
        QList<QJsonObject> sent;
        QTRY_VERIFY_WITH_TIMEOUT((sent = phone.events(QStringLiteral("screenImageSent"))).size() > sentBefore, 5000);
        delays << shownBy - sent.at(sentBefore).value("atMs").toInteger();
    }
    phone.send({{"screenImage", QString()}});
    std::sort(delays.begin(), delays.end());
    QStringList delayTexts;
    for (qint64 delay : delays)
        delayTexts << QString::number(delay);
    qInfo().noquote() << QStringLiteral("PERF frame to screen (ms, sorted, each including one grab): %1; median %2")
                             .arg(delayTexts.join(QStringLiteral(", ")))
                             .arg(delays.at(delays.size() / 2));
    QVERIFY(QTest::qWaitFor([&] { return findPictures(grabScreen(m_grabPath)); }, KorvanTest::scaledMs(5000)));
}

void KorvanMainRoadTest::touchAndDragInACard()
{
    QVERIFY(m_run);
    const QRect area = pictureOf(0);
    QVERIFY(area.isValid());
    const QSize frame = frameSizeOf(0);
    const size_t before = touchesOf(*m_phones[0]).size();
    const QPoint from(area.left() + area.width() / 4, area.top() + area.height() / 4);
    const QList<QPoint> path{from + QPoint(10, 10), from + QPoint(30, 40), from + QPoint(area.width() / 2, area.height() / 3)};
    QVERIFY(pointerDrag(from, path));
    std::vector<Touch> touches;
    QTRY_VERIFY_WITH_TIMEOUT(!(touches = touchesSince(*m_phones[0], before)).empty() && touches.back().action == 1,
                             KorvanTest::scaledMs(10000));
    keepScreen(QStringLiteral("3-drag"));
    QVERIFY2(touches.size() >= 3, qPrintable(describe(touches)));
    QCOMPARE(touches.front().action, 0);
    QVERIFY2(near(touches.front(), framePoint(area, frame, from), area), qPrintable(describe(touches)));
    QVERIFY2(near(touches.back(), framePoint(area, frame, path.last()), area), qPrintable(describe(touches)));
    for (size_t i = 1; i + 1 < touches.size(); ++i)
        QCOMPARE(touches[i].action, 2);
    for (const Touch &touch : touches)
        QCOMPARE(QSize(touch.width, touch.height), frame);
    for (int other = 1; other < kReadyPhones; ++other)
        QVERIFY(touchesOf(*m_phones[other]).empty());
}

void KorvanMainRoadTest::groupControlReplays()
{
    QVERIFY(m_run);
    size_t before[kReadyPhones];
    for (int phone = 0; phone < kReadyPhones; ++phone)
        before[phone] = touchesOf(*m_phones[phone]).size();
    const QPoint groupControl = titleBarPoint(0, kGroupControlButton);
    QVERIFY(clickUntil({groupControl}, [&] { return redAround(grabScreen(m_grabPath), groupControl); }, 5000));
    keepScreen(QStringLiteral("4-group-control-on"));
    const QRect area = pictureOf(0);
    const QPoint at(area.left() + area.width() * 3 / 5, area.top() + area.height() * 2 / 3);
    QVERIFY(click(at));
    const QPointF ratio(double(at.x() - area.left()) / area.width(), double(at.y() - area.top()) / area.height());
    for (int phone = 0; phone < kReadyPhones; ++phone) {
        std::vector<Touch> touches;
        QTRY_VERIFY_WITH_TIMEOUT(taps(touches = touchesSince(*m_phones[phone], before[phone])).size() == 1,
                                 KorvanTest::scaledMs(10000));
        const QSize frame = frameSizeOf(phone);
        for (const Touch &touch : touches) {
            QCOMPARE(QSize(touch.width, touch.height), frame);
            QVERIFY2(qAbs(touch.x - ratio.x() * frame.width()) <= 2.0 * frame.width() / area.width() + 1
                         && qAbs(touch.y - ratio.y() * frame.height()) <= 2.0 * frame.height() / area.height() + 1,
                     qPrintable(QStringLiteral("%1: %2").arg(phone).arg(describe(touches))));
        }
    }
    // Off again: the later steps touch one phone at a time.
    QVERIFY(clickUntil({groupControl}, [&] { return !redAround(grabScreen(m_grabPath), groupControl); }, 5000));
    keepScreen(QStringLiteral("4-group-control-off"));
}

void KorvanMainRoadTest::keyMappingTap()
{
    QVERIFY(m_run);
    FakeScrcpyPhone &phone = *m_phones[kKeyMapPhone];
    const QRect area = pictureOf(kKeyMapPhone);
    QVERIFY(pointerTo(area.center()));
    const size_t before = touchesOf(phone).size();
    QVERIFY(pressKey(QStringLiteral("k")));
    std::vector<Touch> touches;
    QTRY_VERIFY_WITH_TIMEOUT(taps(touches = touchesSince(phone, before)).size() == 1, KorvanTest::scaledMs(10000));
    keepScreen(QStringLiteral("5-key-mapping"));
    const QSize frame = frameSizeOf(kKeyMapPhone);
    for (const Touch &touch : touches) {
        QVERIFY2(qAbs(touch.x - kKeyTapX * frame.width()) <= 2 && qAbs(touch.y - kKeyTapY * frame.height()) <= 2,
                 qPrintable(describe(touches)));
    }
}

bool KorvanMainRoadTest::runFromCardMenu(int phone, int menuFromPictureRight, int entryInset)
{
    // The menu opens while the pointer rests on its button; its Run entry
    // then covers the picture.
    const QPoint button = titleBarPoint(phone, menuFromPictureRight);
    const QPoint run = button + QPoint(entryInset, kRunEntryBelowButton);
    const QColor picture = grabHere().pixelColor(run);
    if (!pointerTo(button))
        return false;
    if (!QTest::qWaitFor([&] { return colourDistance(grabHere().pixelColor(run), picture) > 40; },
                         KorvanTest::scaledMs(5000)))
        return false;
    keepScreen(QStringLiteral("menu-%1").arg(phone));
    return click(run);
}

void KorvanMainRoadTest::macroReplay()
{
    QVERIFY(m_run);
    FakeScrcpyPhone &phone = *m_phones[kMacroPhone];
    const size_t before = touchesOf(phone).size();
    QVERIFY(runFromCardMenu(kMacroPhone, kMacroMenu, 30));
    std::vector<Touch> touches;
    QTRY_VERIFY_WITH_TIMEOUT(taps(touches = touchesSince(phone, before)).size() == 2, KorvanTest::scaledMs(10000));
    keepScreen(QStringLiteral("6-macro"));
    const auto pairs = taps(touches);
    const QSize frame = frameSizeOf(kMacroPhone);
    for (size_t i = 0; i < pairs.size(); ++i) {
        for (const Touch &touch : {pairs[i].first, pairs[i].second})
            QVERIFY2(qAbs(touch.x - kMacroTaps[i].x() * frame.width()) <= 2
                         && qAbs(touch.y - kMacroTaps[i].y() * frame.height()) <= 2,
                     qPrintable(describe(touches)));
    }
    // The recorded delays, from one touch down to the next: the press time
    // and the gap. Arrival times carry the delivery's own delays, which a
    // busy machine stretches either way by up to a scheduling slice or two.
    const qint64 recorded = kMacroPressMs + kMacroGapMs;
    const qint64 gap = pairs[1].first.atMs - pairs[0].first.atMs;
    QVERIFY2(gap >= recorded - 100 && gap <= recorded + KorvanTest::scaledMs(600),
             qPrintable(QStringLiteral("%1 ms from one tap to the next, %2 recorded").arg(gap).arg(recorded)));
}

void KorvanMainRoadTest::zizoWaitThenTap()
{
    QVERIFY(m_run);
    FakeScrcpyPhone &phone = *m_phones[kZizoPhone];
    const size_t before = touchesOf(phone).size();
    QVERIFY(runFromCardMenu(kZizoPhone, kZizoMenu, 0));
    std::vector<Touch> touches;
    QTRY_VERIFY_WITH_TIMEOUT(taps(touches = touchesSince(phone, before)).size() == 1, KorvanTest::scaledMs(20000));
    keepScreen(QStringLiteral("7-zizo"));
    const QSize frame = frameSizeOf(kZizoPhone);
    for (const Touch &touch : touches)
        QVERIFY2(qAbs(touch.x - frame.width() / 2) <= 3 && qAbs(touch.y - frame.height() / 2) <= 3,
                 qPrintable(describe(touches)));
}

QJsonObject KorvanMainRoadTest::savedState(McpDeviceTest::SdkClient &client)
{
    // The group as the user made it: its id, name and phones in order.
    const QJsonArray groups = client.structured(QStringLiteral("group.list")).value("groups").toArray();
    QJsonArray shapes;
    for (const QJsonValue &group : groups) {
        QJsonArray serials;
        for (const QJsonValue &device : group["devices"].toArray())
            serials.append(device["deviceSerial"]);
        shapes.append(QJsonObject{{"groupId", group["groupId"]}, {"name", group["name"]}, {"devices", serials}});
    }
    return {{"groups", shapes},
            {"keyMapping", client.structured(QStringLiteral("keymapping.list"))},
            {"keyMapProfile", client.structured(QStringLiteral("keymapping.get"), {{"profileName", kKeyMapProfile}})},
            {"macros", client.structured(QStringLiteral("macro.list"))}};
}

bool KorvanMainRoadTest::connectClient(McpDeviceTest::SdkClient &client)
{
    // The token the program keeps in its data folder, as a user copies it.
    QFile tokenFile(KorvanZizo::defaultMcpAccessTokenPath());
    if (!tokenFile.open(QIODevice::ReadOnly))
        return false;
    return client.startHttp(QStringLiteral("http://127.0.0.1:%1%2")
                                .arg(KorvanZizo::KorvanMCPServer::kDefaultPort)
                                .arg(QLatin1String(KorvanZizo::KorvanMCPServer::kEndpointPath)),
                            QString::fromUtf8(tokenFile.readAll().trimmed()));
}

void KorvanMainRoadTest::mcpClient()
{
    QVERIFY(m_run);
    McpDeviceTest::SdkClient client;
    QVERIFY(connectClient(client));

    // The group made in the scan dialog, its phones in the scan's order.
    m_saved = savedState(client);
    const QJsonArray groups = m_saved["groups"].toArray();
    QCOMPARE(groups.size(), 1);
    QJsonArray serials;
    for (int phone = 0; phone < kReadyPhones; ++phone)
        serials.append(QLatin1String(serialOf(phone)));
    QCOMPARE(groups[0]["devices"].toArray(), serials);
    // The profiles chosen for their phones beforehand are in force.
    QVERIFY2(QJsonDocument(m_saved).toJson().contains("\"selectedProfileName\": \"" + kKeyMapProfile.toUtf8() + '"'),
             QJsonDocument(m_saved).toJson().constData());

    // A screenshot of the second phone: its picture, one colour throughout.
    const QString folder = AppConfig::instance()->getScreenshotSavePath();
    const auto screenshots = [&folder] {
        QStringList files;
        QDirIterator found(folder, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
        while (found.hasNext())
            files << found.next();
        return files;
    };
    const QStringList before = screenshots();
    const QJsonObject shot = client.structured(QStringLiteral("device.take_screenshot"),
                                               {{"deviceSerials", QJsonArray{QLatin1String(serialOf(1))}}});
    QVERIFY2(shot["success"].toBool(), QJsonDocument(shot).toJson().constData());
    QStringList added;
    QTRY_VERIFY_WITH_TIMEOUT(!(added = screenshots()).isEmpty() && added.size() > before.size(),
                             KorvanTest::scaledMs(10000));
    for (const QString &file : before)
        added.removeAll(file);
    QCOMPARE(added.size(), 1);
    QImage image;
    QTRY_VERIFY_WITH_TIMEOUT(!(image = QImage(added.first())).isNull(), KorvanTest::scaledMs(5000));
    // The screenshot is converted from the phone's frame in software, as
    // limited-range video; its caption lies along the bottom.
    QCOMPARE(qRound(1000.0 * image.height() / image.width()),
             qRound(1000.0 * frameSizeOf(1).height() / frameSizeOf(1).width()));
    const QColor magenta = limitedRangeColour(kMagenta);
    for (const QPointF &at : {QPointF(0.5, 0.5), QPointF(0.15, 0.15), QPointF(0.85, 0.7)}) {
        const QColor seen = image.pixelColor(int(at.x() * (image.width() - 1)), int(at.y() * (image.height() - 1)));
        QVERIFY2(colourDistance(seen, magenta) <= 12,
                 qPrintable(QStringLiteral("%1 at %2,%3 of %4").arg(seen.name()).arg(at.x()).arg(at.y()).arg(added.first())));
    }
    QVERIFY(image.save(kOutputDir + QStringLiteral("/mainroad-8-mcp-screenshot.png")));

    // A tap through the tool on the third phone, at its frame's coordinates.
    FakeScrcpyPhone &third = *m_phones[2];
    const size_t touchesBefore = touchesOf(third).size();
    const QJsonObject tapped = client.structured(
        QStringLiteral("device.tap"),
        {{"position", QJsonObject{{"x", 0.5}, {"y", 0.25}}}, {"deviceSerials", QJsonArray{QLatin1String(serialOf(2))}}});
    QVERIFY2(tapped["success"].toBool(), QJsonDocument(tapped).toJson().constData());
    std::vector<Touch> touches;
    QTRY_VERIFY_WITH_TIMEOUT(taps(touches = touchesSince(third, touchesBefore)).size() == 1, KorvanTest::scaledMs(10000));
    for (const Touch &touch : touches) {
        QVERIFY2(qAbs(touch.x - touch.width / 2) <= 1 && qAbs(touch.y - touch.height / 4) <= 1,
                 qPrintable(describe(touches)));
    }
    keepScreen(QStringLiteral("8-mcp"));
}

void KorvanMainRoadTest::quitAndStartAgain()
{
    QVERIFY(m_run);
    QVERIFY(!m_saved.isEmpty());
    QVERIFY(m_run->terminate());
    QCOMPARE(m_run->process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_run->process.exitCode(), 0);
    m_run.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!mcpPortAnswers(), KorvanTest::scaledMs(10000));

    startKorvan();
    // The group is there, empty until its phones are found again. Added
    // again, the last phone first, they take their old places.
    keepScreen(QStringLiteral("9-started-again"));
    addThroughScan(QStringLiteral("9a"), {0, 1, 2}, {2}, 1);
    if (QTest::currentTestFailed())
        return;
    addThroughScan(QStringLiteral("9b"), {0, 1}, {0, 1}, kReadyPhones);
    if (QTest::currentTestFailed())
        return;
    McpDeviceTest::SdkClient client;
    QVERIFY(connectClient(client));
    QJsonObject now;
    // The phones of the group are listed once adb has named them again.
    QTRY_VERIFY_WITH_TIMEOUT((now = savedState(client)) == m_saved, KorvanTest::scaledMs(15000));
    QCOMPARE(QJsonDocument(now).toJson(), QJsonDocument(m_saved).toJson());
}

KORVAN_GUI_TEST_MAIN(KorvanMainRoadTest)
#include "tst_korvanmainroad.moc"
