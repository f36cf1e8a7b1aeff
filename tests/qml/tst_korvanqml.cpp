#include "app/ColorManager.h"
#include "qml/KorvanQmlRegistration.h"
#include "support/IsolatedEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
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
