#pragma once

#include "automation/mcp/KorvanMcpToolContext.h"
#include "automation/mcp/KorvanMcpZizoPreparedWork.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>

class Device;
class DeviceGroupManager;

namespace KorvanZizo {

class KorvanMcpToolRegistry;

// The zizo.* tools through which an agent writes Zizo profiles: the rules,
// the node schema and the generation context; the phones and what they show
// (screen, user-interface tree, foreground app, one shell command, installed
// packages, the latest run); the assets (listing, previews, model details,
// templates and OCR regions cut from the current screen); recognition tried
// on the current screen; recorded demonstrations; and listing, reading,
// validating and saving profiles. Every handler runs on the main thread; the phone work of the
// prepared tools runs on the thread pool with copies only. The set lists
// after every other tool set.
class KorvanMcpZizoTools
{
public:
    explicit KorvanMcpZizoTools(KorvanMcpToolContext context);

    void registerTools(KorvanMcpToolRegistry &registry);

    static QJsonObject nodeSchemaResult();
    QJsonObject captureCurrentScreen(const QJsonObject &arguments) const;
    KorvanMcpZizoPreparedWork currentUiTree(const QJsonObject &arguments) const;
    KorvanMcpZizoPreparedWork foregroundApp(const QJsonObject &arguments) const;
    KorvanMcpZizoPreparedWork adbShell(const QJsonObject &arguments) const;

    static QJsonObject listAssets();
    static QJsonObject templatePreview(const QJsonObject &arguments);
    static QJsonObject modelInfo(const QJsonObject &arguments);
    QJsonObject ocrRegionPreview(const QJsonObject &arguments) const;
    QJsonObject createTemplateFromCurrentScreen(const QJsonObject &arguments) const;
    QJsonObject createOcrRegionFromCurrentScreen(const QJsonObject &arguments) const;
    QJsonObject createTemplateAndOcrRegionFromCurrentScreen(const QJsonObject &arguments) const;

    KorvanMcpZizoPreparedWork visionTestMatch(const QJsonObject &arguments) const;
    KorvanMcpZizoPreparedWork visionTestDetect(const QJsonObject &arguments) const;
    KorvanMcpZizoPreparedWork visionTestOcr(const QJsonObject &arguments) const;

    QJsonObject listDevices() const;
    QJsonObject listInstalledPackages(const QJsonObject &arguments) const;
    QJsonObject recentRunState(const QJsonObject &arguments) const;

    static QJsonObject listProfiles();
    static QJsonObject getProfile(const QJsonObject &arguments);
    static QJsonObject validateProfile(const QJsonObject &arguments);
    QJsonObject saveProfile(const QJsonObject &arguments) const;

private:
    // The phone of the serial and its current frame, or the failure
    // ("Device is not connected in Korvan", "Current mirrored frame is empty").
    struct CurrentFrame
    {
        Device *device = nullptr;
        QImage frame;
        QJsonObject failure;
    };

    // Recognition on a copy of the phone's current frame, on the pool.
    using FrameWork = std::function<QJsonObject(const QJsonObject &arguments, const QString &serial, const QImage &frame)>;

    DeviceGroupManager *groupManager() const;
    CurrentFrame currentFrame(const QString &serial, bool needImage = true) const;
    KorvanMcpZizoPreparedWork workOnCurrentFrame(const QJsonObject &arguments, const FrameWork &work) const;

    KorvanMcpToolContext m_context;
};

} // namespace KorvanZizo
