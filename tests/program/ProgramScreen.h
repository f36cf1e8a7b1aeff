#pragma once

#include "automation/mcp/KorvanMCPServer.h"
#include "support/SlowMachine.h"

#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QProcess>
#include <QtGui/QImage>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>

#ifndef KORVAN_SCREEN_GRAB
#error "Define KORVAN_SCREEN_GRAB as the screen_grab program's path"
#endif

// The real program's window on the X server of a test: pointer clicks,
// screen grabs and where the main window's controls stand, with the window
// placed by KorvanTest::presetMainWindow() (1280 x 800, the device drawer
// pinned at 300 pixels).
namespace ProgramScreen {

constexpr QPoint kDevicesMenu(82, 22);
constexpr QPoint kScanDevicesEntry(88, 60);
// The scan dialog is 800 x 600, centred: its table's rows and its
// "Add to Group" button.
constexpr QPoint kFirstRow(640, 357);
constexpr int kRowPitch = 42;
constexpr QPoint kAddToGroup(835, 656);
// The group toolbar spans the device area less 20 pixels; its fifteen
// controls take 582 pixels ending 15 pixels before its right edge.
constexpr QPoint kStartMirroring(300 + (1280 - 300 - 20 - 15 - 582) + 12, 44 + 17);
// A point of the pinned drawer, darkened while a dialog is open.
constexpr QPoint kInDrawer(150, 700);

constexpr QPoint row(int index)
{
    return {kFirstRow.x(), kFirstRow.y() + index * kRowPitch};
}

// Pixels of the scan table's row `index`, between x0 and x1, whose colour
// passes `test`.
template<typename ColourTest>
inline int rowPixels(const QImage &screen, int index, int x0, int x1, ColourTest test)
{
    int found = 0;
    const int middle = row(index).y();
    for (int y = middle - 18; y <= middle + 18; ++y) {
        for (int x = x0; x < x1; ++x)
            found += test(screen.pixelColor(x, y)) ? 1 : 0;
    }
    return found;
}

// A ready phone's row has its tick box (blue), the unauthorised phone's row
// its warning, "USB debugging not allowed", in amber, in the product column.
inline bool tickBoxBlue(const QColor &c)
{
    return c.blue() > 180 && c.red() < 150;
}
inline bool warningAmber(const QColor &c)
{
    return c.red() > 180 && c.green() > 100 && c.green() < 200 && c.blue() < 80;
}
constexpr int kTickBoxLeft = 280, kTickBoxRight = 305;
constexpr int kProductLeft = 800, kProductRight = 1010;

// Whether the scan table's rows show, in order, a ready phone (its tick box)
// or one whose USB debugging is not allowed (the warning) as `ready` says.
inline bool scanRowsShow(const QImage &screen, const QList<bool> &ready)
{
    for (int index = 0; index < ready.size(); ++index) {
        const int ticks = rowPixels(screen, index, kTickBoxLeft, kTickBoxRight, tickBoxBlue);
        const int warning = rowPixels(screen, index, kProductLeft, kProductRight, warningAmber);
        // A few edge pixels of the white text come close to amber.
        if (ready.at(index) != (ticks > 40) || ready.at(index) == (warning > 100))
            return false;
    }
    return true;
}

// Whether a Korvan's MCP server answers: its main window has opened.
inline bool mcpPortAnswers()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, KorvanZizo::KorvanMCPServer::kDefaultPort);
    return socket.waitForConnected(200);
}

// Why a program test cannot start while that port answers.
inline QString mcpPortTakenText()
{
    return QStringLiteral("port %1 is taken (another Korvan is running?); this test needs it free")
        .arg(KorvanZizo::KorvanMCPServer::kDefaultPort);
}

inline bool click(const QPoint &at)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                              QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")})
           == 0;
}

inline QImage grabScreen(const QString &path)
{
    if (QProcess::execute(QStringLiteral(KORVAN_SCREEN_GRAB), {path}) != 0)
        return {};
    return QImage(path);
}

// Clicks `points` in turn until `done` holds, at most three times: a click
// made while the window still builds or animates may do nothing.
template<typename Condition>
bool clickUntil(const QList<QPoint> &points, Condition done, int limitMs)
{
    for (int attempt = 0; attempt < 3 && !done(); ++attempt) {
        for (const QPoint &point : points) {
            if (!click(point))
                return false;
        }
        (void)QTest::qWaitFor(done, KorvanTest::scaledMs(limitMs));
    }
    return done();
}

// Devices > Scan Devices; true once the dialog shows: it starts a scan (a
// new "start scanning devices" line in Korvan's `output`, which grows as the
// program writes) and its backdrop darkens the drawer. An open menu darkens
// the drawer too, so the colour alone is not enough. `grabPath` is where the
// screen grabs are written. The drawer's own colour is taken once two grabs
// agree: the window may still be fading in.
inline bool openScanDialog(const QString &grabPath, const QByteArray &output)
{
    QColor drawer;
    const auto settled = [&] {
        const QColor now = grabScreen(grabPath).pixelColor(kInDrawer);
        const bool same = now.isValid() && now == drawer;
        drawer = now;
        return same;
    };
    if (!QTest::qWaitFor(settled, KorvanTest::scaledMs(10000)))
        return false;
    const QByteArray scanStarts = "start scanning devices";
    const qsizetype scansBefore = output.count(scanStarts);
    return clickUntil(
        {kDevicesMenu, kScanDevicesEntry},
        [&] { return output.count(scanStarts) > scansBefore && grabScreen(grabPath).pixelColor(kInDrawer) != drawer; },
        5000);
}

} // namespace ProgramScreen
