#include "../device/video/VideoTestFrames.h"
#include "ManualCardClock.h"
#include "app/ColorManager.h"
#include "qml/KorvanQmlRegistration.h"
#include "support/IsolatedEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QSize>
#include <QtGui/QColor>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(KorvanPlugin)

namespace {

// Set as the web site's address for the run; nothing is ever fetched from it.
constexpr char kTestWebBaseUrl[] = "http://127.0.0.1:9/korvan-web/";

} // namespace

// Test-side helpers reached from the suites as `KorvanTest.TestSupport`: the
// platform's colour scheme, the addresses handed to the platform's browser,
// and where screenshots go.
class TestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList openedUrls READ openedUrls NOTIFY openedUrlsChanged)
    Q_PROPERTY(QString outputDir READ outputDir CONSTANT)
    Q_PROPERTY(QString webBaseUrl READ webBaseUrl CONSTANT)

public:
    // The colour service of the run asks here for the platform's scheme.
    ColorManager *colorManager()
    {
        if (!m_colorManager)
            m_colorManager = std::make_unique<ColorManager>([this] { return m_platformScheme; });
        return m_colorManager.get();
    }

    // What a switch of the platform's light or dark appearance does.
    Q_INVOKABLE void setPlatformDark(bool dark)
    {
        const Qt::ColorScheme scheme = dark ? Qt::ColorScheme::Dark : Qt::ColorScheme::Light;
        if (scheme == m_platformScheme)
            return;
        m_platformScheme = scheme;
        colorManager()->handlePlatformColorSchemeChange();
    }

    QStringList openedUrls() const { return m_openedUrls; }
    QString outputDir() const { return QStringLiteral(KORVAN_TEST_OUTPUT_DIR); }
    QString webBaseUrl() const { return QLatin1String(kTestWebBaseUrl); }
    Q_INVOKABLE bool fileExists(const QString &path) const { return QFileInfo(path).isFile(); }
    // The colour the video items draw for one (Y, U, V) sample.
    Q_INVOKABLE QColor videoColour(int y, int u, int v) const { return fullRangeColour(Yuv{y, u, v}); }
    Q_INVOKABLE void clearOpenedUrls()
    {
        m_openedUrls.clear();
        Q_EMIT openedUrlsChanged();
    }

public Q_SLOTS:
    void openUrl(const QUrl &url)
    {
        m_openedUrls.append(url.toString());
        Q_EMIT openedUrlsChanged();
    }

Q_SIGNALS:
    void openedUrlsChanged();

private:
    Qt::ColorScheme m_platformScheme = Qt::ColorScheme::Dark;
    std::unique_ptr<ColorManager> m_colorManager;
    QStringList m_openedUrls;
};

// A phone as the device card sees it, sending real I420 frames whose planes
// are wiped as soon as the emission returns, as a phone's decoder reuses them.
class TestPhone : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running MEMBER m_running NOTIFY runningChanged)
    Q_PROPERTY(bool isBigView MEMBER m_isBigView NOTIFY isBigViewChanged)
    Q_PROPERTY(int frameSizeReports MEMBER m_frameSizeReports NOTIFY reportsChanged)
    Q_PROPERTY(QSize lastFrameSize MEMBER m_lastFrameSize NOTIFY reportsChanged)
    Q_PROPERTY(QSize showSize MEMBER m_showSize NOTIFY reportsChanged)
    Q_PROPERTY(int startCalls MEMBER m_startCalls NOTIFY reportsChanged)

public:
    Q_INVOKABLE void emitSolidFrame(int width, int height, int y, int u, int v)
    {
        TestFrame frame = solidFrame(width, height, Yuv{y, u, v}, 8);
        Q_EMIT yuvFrameReady(frame.width, frame.height, frame.yData(), frame.yStride, frame.uData(), frame.uStride,
                             frame.vData(), frame.vStride);
        frame.y.fill(0);
        frame.u.fill(0);
        frame.v.fill(0);
    }
    // Four (Y, U, V) triples: top-left, top-right, bottom-left, bottom-right.
    Q_INVOKABLE void emitQuadrantFrame(int width, int height, const QList<int> &yuv)
    {
        if (yuv.size() != 12)
            return;
        const Yuv quadrants[4] = {{yuv[0], yuv[1], yuv[2]}, {yuv[3], yuv[4], yuv[5]}, {yuv[6], yuv[7], yuv[8]},
                                  {yuv[9], yuv[10], yuv[11]}};
        const TestFrame frame = quadrantFrame(width, height, quadrants, 8);
        Q_EMIT yuvFrameReady(frame.width, frame.height, frame.yData(), frame.yStride, frame.uData(), frame.uStride,
                             frame.vData(), frame.vStride);
    }
    // What a phone does when its session stops.
    Q_INVOKABLE void stopSession()
    {
        m_running = false;
        Q_EMIT runningChanged();
        Q_EMIT clearVideoFrameRequested();
    }

public Q_SLOTS:
    void setFrameSize(QSize size)
    {
        ++m_frameSizeReports;
        m_lastFrameSize = size;
        Q_EMIT reportsChanged();
    }
    void setShowSize(QSize size)
    {
        m_showSize = size;
        Q_EMIT reportsChanged();
    }
    void startScrcpySession()
    {
        ++m_startCalls;
        m_running = true;
        Q_EMIT runningChanged();
        Q_EMIT reportsChanged();
    }

Q_SIGNALS:
    void yuvFrameReady(int width, int height, const uint8_t *yData, int yStride, const uint8_t *uData, int uStride,
                       const uint8_t *vData, int vStride);
    void clearVideoFrameRequested();
    void runningChanged();
    void isBigViewChanged();
    void reportsChanged();

private:
    bool m_running = false;
    bool m_isBigView = false;
    int m_frameSizeReports = 0;
    int m_startCalls = 0;
    QSize m_lastFrameSize{0, 0};
    QSize m_showSize{0, 0};
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        // Browser requests land in the recorder instead of a real browser.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_support, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_support, "openUrl");
        KorvanQml::registerInterfaceTypes(m_support.colorManager());
        qmlRegisterSingletonInstance("KorvanTest", 1, 0, "TestSupport", &m_support);
        qmlRegisterType<TestPhone>("KorvanTest", 1, 0, "TestPhone");
        qmlRegisterType<ManualCardClock>("KorvanTest", 1, 0, "ManualCardClock");
        // A recording big-screen window that a card creates by name.
        qmlRegisterType(QUrl::fromLocalFile(QStringLiteral(QUICK_TEST_SOURCE_DIR "/BigScreenWindowDouble.qml")),
                        "KorvanTest", 1, 0, "BigScreenWindowDouble");
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // The module's documents are compiled in under ":/Korvan/".
        engine->addImportPath(QStringLiteral("qrc:/"));
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

private:
    TestSupport m_support;
};

int main(int argc, char **argv)
{
    KorvanTest::IsolatedEnvironment environment;
    QCoreApplication::setOrganizationName(QStringLiteral("Korvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvan-Veviv"));
    qputenv("KORVAN_WEB_BASE_URL", kTestWebBaseUrl);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "korvanqml", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_korvanqml.moc"
