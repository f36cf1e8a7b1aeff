// The account documents under a real scene graph, against the stand-in web
// service and a real keyring.
#include "account/AccountTestEnvironment.h"
#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "platform/CredentialStore.h"
#include "qml/KorvanQmlRegistration.h"
#include "support/IsolatedEnvironment.h"
#include "support/fake_web_service/FakeWebService.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(KorvanPlugin)

// Reached from the suite as `KorvanAccountTest.TestSupport`.
class TestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString outputDir READ outputDir CONSTANT)

public:
    QString outputDir() const { return QStringLiteral(KORVAN_TEST_OUTPUT_DIR); }
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        const QString error = m_env.start(QStringLiteral("ada@example.com"), QStringLiteral("correct-horse"));
        if (!error.isEmpty())
            qFatal("account services: %s", qPrintable(error));
        m_env.service.addCommunityItem({"map-1", "mapping", "Racing", QJsonObject{{"mappings", QJsonArray{}}}, "lena"});
        m_env.service.addCommunityItem({"map-2", "mapping", "Farm tap", QJsonObject{{"mappings", QJsonArray{}}}, "omar"});
        KorvanQml::registerInterfaceTypes();
        qmlRegisterSingletonInstance("KorvanAccountTest", 1, 0, "TestSupport", &m_support);
    }

    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }

private:
    AccountTestEnvironment m_env;
    TestSupport m_support;
};

int main(int argc, char **argv)
{
    KorvanTest::IsolatedEnvironment environment;
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "accountqml", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_accountqml.moc"
