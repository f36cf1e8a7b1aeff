#include "app/GStreamerSetup.h"

#include "KorvanBuildConfig.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <gst/gst.h>

namespace {

const QString kPlatformLibFolder = QStringLiteral("/lib/") + QLatin1String(KorvanBuildConfig::kPlatformFolder);

void setPathVariable(const char *name, const QString &path)
{
    qputenv(name, QDir::toNativeSeparators(path).toUtf8());
}

} // namespace

QString GStreamerSetup::findRoot(const QString &applicationFolder)
{
    const QString local = QString::fromLocal8Bit(qgetenv("GST_LOCAL_ROOT"));
    if (!local.isEmpty())
        return local;
    for (const char *candidate : {"/third_party/gstreamer", "/../MacOS/third_party/gstreamer",
                                  "/../Resources/third_party/gstreamer"}) {
        const QString folder = applicationFolder + QLatin1String(candidate);
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return {};
}

GStreamerSetup::Environment GStreamerSetup::describe(const QString &root)
{
    Environment environment;
    if (root.isEmpty())
        return environment;
    environment.root = root;
    environment.libraryFolder = root + kPlatformLibFolder;
    const QString plugins = environment.libraryFolder + QStringLiteral("/gstreamer-1.0");
    environment.pluginFolder = QFileInfo(plugins).isDir() ? plugins
                                                          : environment.libraryFolder + QStringLiteral("/gstreamer_plugins");
    const QString scanner = root + QStringLiteral("/libexec/gst-plugin-scanner");
    const QString nestedScanner = root + QStringLiteral("/libexec/gstreamer-1.0/gst-plugin-scanner");
    if (QFileInfo::exists(scanner))
        environment.scanner = scanner;
    else if (QFileInfo::exists(nestedScanner))
        environment.scanner = nestedScanner;
    return environment;
}

QString GStreamerSetup::prependedSearchPath(const QString &current, const QString &folder)
{
    if (current == folder || current.startsWith(folder + u':') || current.contains(u':' + folder + u':'))
        return current;
    return current.isEmpty() ? folder : folder + u':' + current;
}

void GStreamerSetup::applyEnvironment(const Environment &environment)
{
    if (environment.root.isEmpty())
        return;
    qputenv("GST_REGISTRY_FORK", "no");
    const char *searchVariable = KorvanBuildConfig::kLibraryPathVariable;
    const QString library = QDir::toNativeSeparators(environment.libraryFolder);
    const QString current = QString::fromLocal8Bit(qgetenv(searchVariable));
    qputenv(searchVariable, prependedSearchPath(current, library).toUtf8());
    setPathVariable("GST_PLUGIN_PATH", environment.pluginFolder);
    setPathVariable("GST_PLUGIN_SYSTEM_PATH", environment.pluginFolder);
    if (!environment.scanner.isEmpty())
        setPathVariable("GST_PLUGIN_SCANNER", environment.scanner);
}

QStringList GStreamerSetup::warmUpElements()
{
    return {QStringLiteral("webrtcbin"),    QStringLiteral("rtph264pay"),    QStringLiteral("rtph264depay"),
            QStringLiteral("h264parse"),    QStringLiteral("avdec_h264"),    QStringLiteral("videoconvert"),
            QStringLiteral("opusenc"),      QStringLiteral("rtpopuspay"),    QStringLiteral("rtpopusdepay"),
            QStringLiteral("opusdec"),      QStringLiteral("audioconvert"),  QStringLiteral("audioresample"),
            QStringLiteral("appsink"),      QStringLiteral("appsrc"),        QStringLiteral("nicesrc"),
            QStringLiteral("nicesink"),     QStringLiteral("dtlssrtpenc"),   QStringLiteral("dtlssrtpdec"),
            QStringLiteral("srtpenc"),      QStringLiteral("srtpdec")};
}

QStringList GStreamerSetup::warmUp()
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    QStringList warnings;
    for (const QString &name : warmUpElements()) {
        const QByteArray elementName = name.toUtf8();
        GstElementFactory *factory = gst_element_factory_find(elementName.constData());
        if (!factory) {
            qWarning() << "[AppConfig] missing GStreamer factory during warmup" << name;
            warnings << QStringLiteral("missing GStreamer factory during warmup ") + name;
            continue;
        }
        GstElement *element = gst_element_factory_create(factory, nullptr);
        if (element) {
            gst_object_unref(gst_object_ref_sink(element));
        } else {
            qWarning() << "[AppConfig] failed to instantiate GStreamer element during warmup" << name;
            warnings << QStringLiteral("failed to instantiate GStreamer element during warmup ") + name;
        }
        gst_object_unref(factory);
    }
    return warnings;
}

void GStreamerSetup::prepare(const QString &applicationFolder)
{
    applyEnvironment(describe(findRoot(applicationFolder)));
    warmUp();
}
