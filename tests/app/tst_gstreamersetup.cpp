#include "app/AppConfig.h"
#include "app/GStreamerSetup.h"
#include "support/ChildScenario.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdio>

// Constructing AppConfig prepares GStreamer from the environment it finds.
KORVAN_SCENARIO(appConfigWithLocalRoot)
{
    AppConfig::instance();
    for (const char *name : {"GST_REGISTRY_FORK", "LD_LIBRARY_PATH", "GST_PLUGIN_PATH", "GST_PLUGIN_SYSTEM_PATH",
                             "GST_PLUGIN_SCANNER"})
        std::printf("%s=%s\n", name, qgetenv(name).constData());
    return 0;
}

namespace {

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestGStreamerSetup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchPathPrepending_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "/gst/lib";
        QTest::newRow("another folder") << "/opt/lib" << "/gst/lib:/opt/lib";
        QTest::newRow("already alone") << "/gst/lib" << "/gst/lib";
        QTest::newRow("already first") << "/gst/lib:/opt/lib" << "/gst/lib:/opt/lib";
        QTest::newRow("already in the middle") << "/a:/gst/lib:/b" << "/a:/gst/lib:/b";
        QTest::newRow("last is not recognised") << "/a:/gst/lib" << "/gst/lib:/a:/gst/lib";
        QTest::newRow("prefix of another folder") << "/gst/library" << "/gst/lib:/gst/library";
    }
    void searchPathPrepending()
    {
        QFETCH(QString, current);
        QFETCH(QString, expected);
        QCOMPARE(GStreamerSetup::prependedSearchPath(current, "/gst/lib"), expected);
    }

    void rootIsTheLocalOverrideOrTheFirstShippedFolder()
    {
        QTemporaryDir app;
        const QString bin = app.path() + "/MacOS";
        QDir().mkpath(bin);
        qunsetenv("GST_LOCAL_ROOT");
        QCOMPARE(GStreamerSetup::findRoot(bin), QString());

        QDir().mkpath(app.path() + "/Resources/third_party/gstreamer");
        QCOMPARE(GStreamerSetup::findRoot(bin), bin + "/../Resources/third_party/gstreamer");
        QDir().mkpath(bin + "/third_party/gstreamer");
        QCOMPARE(GStreamerSetup::findRoot(bin), bin + "/third_party/gstreamer");

        qputenv("GST_LOCAL_ROOT", "/does/not/exist");
        QCOMPARE(GStreamerSetup::findRoot(bin), "/does/not/exist");
        qunsetenv("GST_LOCAL_ROOT");
    }

    void layoutInsideTheRoot()
    {
        QTemporaryDir root;
        GStreamerSetup::Environment e = GStreamerSetup::describe(root.path());
        QCOMPARE(e.libraryFolder, root.path() + "/lib/linux");
        QCOMPARE(e.pluginFolder, root.path() + "/lib/linux/gstreamer_plugins");
        QCOMPARE(e.scanner, QString());

        touch(root.path() + "/libexec/gstreamer-1.0/gst-plugin-scanner");
        QDir().mkpath(root.path() + "/lib/linux/gstreamer-1.0");
        e = GStreamerSetup::describe(root.path());
        QCOMPARE(e.pluginFolder, root.path() + "/lib/linux/gstreamer-1.0");
        QCOMPARE(e.scanner, root.path() + "/libexec/gstreamer-1.0/gst-plugin-scanner");

        touch(root.path() + "/libexec/gst-plugin-scanner");
        QCOMPARE(GStreamerSetup::describe(root.path()).scanner, root.path() + "/libexec/gst-plugin-scanner");

        QVERIFY(GStreamerSetup::describe(QString()).root.isEmpty());
    }

    // The sharing pipelines need every one of these from the installed GStreamer.
    void warmUpCreatesEveryElement()
    {
        QCOMPARE(GStreamerSetup::warmUpElements().size(), 20);
        QCOMPARE(GStreamerSetup::warmUp(), QStringList());
    }

    void missingLocalRootStillSetsTheEnvironment()
    {
        QTemporaryDir scratch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("GST_LOCAL_ROOT", "/no/such/gstreamer");
        environment.insert("LD_LIBRARY_PATH", "/opt/other");
        environment.remove("GST_PLUGIN_SCANNER");
        // Keep the shared registry cache out of this experiment.
        environment.insert("GST_REGISTRY", scratch.path() + "/registry.bin");
        const KorvanTest::ChildResult result = KorvanTest::runScenario("appConfigWithLocalRoot", environment);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        const QByteArray out = result.standardOutput;
        QVERIFY(out.contains("GST_REGISTRY_FORK=no\n"));
        QVERIFY(out.contains("LD_LIBRARY_PATH=/no/such/gstreamer/lib/linux:/opt/other\n"));
        QVERIFY(out.contains("GST_PLUGIN_PATH=/no/such/gstreamer/lib/linux/gstreamer_plugins\n"));
        QVERIFY(out.contains("GST_PLUGIN_SYSTEM_PATH=/no/such/gstreamer/lib/linux/gstreamer_plugins\n"));
        QVERIFY(out.contains("GST_PLUGIN_SCANNER=\n"));
        const QString err = QString::fromUtf8(result.standardError);
        for (const QString &element : GStreamerSetup::warmUpElements()) {
            QVERIFY2(err.contains("[AppConfig] missing GStreamer factory during warmup \"" + element + "\""),
                     qPrintable(element));
        }
    }
};

KORVAN_TEST_MAIN(TestGStreamerSetup)
#include "tst_gstreamersetup.moc"
