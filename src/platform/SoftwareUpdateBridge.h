#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>

// The platform's in-place software update: reads the update feed, downloads,
// verifies, installs and relaunches the program. Main thread only.
class SoftwareUpdateBridge
{
public:
    enum class StartupPhase { Checking = 0, Downloading = 1, Extracting = 2, Installing = 3, Failed = 4 };

    struct StartupCallbacks
    {
        std::function<void(StartupPhase)> phaseChanged;
        std::function<void(double)> progressChanged; // 0 to 1
    };

    virtual ~SoftwareUpdateBridge() = default;

    // The update descriptor's "provider" this platform installs with; empty
    // where the platform has no in-place installer.
    virtual QString provider() const = 0;
    // An unattended update during start-up that installs only `targetVersion`;
    // its steps come back through the callbacks. False with a reason when refused.
    virtual bool startStartupUpdate(const QString &feedUrl, const QString &targetVersion, StartupCallbacks callbacks,
                                    QString *error) = 0;
    // An update led by the installer's own windows.
    virtual bool startUpdate(const QString &feedUrl, QString *error) = 0;
    // Cancels the start-up update's current step (feed check or download), if any.
    virtual void cancelStartupUpdate() = 0;

    static std::unique_ptr<SoftwareUpdateBridge> createPlatformBridge();
};
