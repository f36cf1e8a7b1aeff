#include "platform/SoftwareUpdateBridge.h"

#include <QtCore/QCoreApplication>

namespace {

// Linux has no in-place installer for the program: every update is a download
// the user installs.
class UnsupportedSoftwareUpdateBridge final : public SoftwareUpdateBridge
{
public:
    QString provider() const override { return {}; }

    bool startStartupUpdate(const QString &, const QString &, StartupCallbacks, QString *error) override
    {
        return refuse(error);
    }
    bool startUpdate(const QString &, QString *error) override { return refuse(error); }
    void cancelStartupUpdate() override {}

private:
    static bool refuse(QString *error)
    {
        if (error)
            *error = QStringLiteral("In-place updates are not supported on this platform");
        return false;
    }
};

} // namespace

std::unique_ptr<SoftwareUpdateBridge> SoftwareUpdateBridge::createPlatformBridge()
{
    return std::make_unique<UnsupportedSoftwareUpdateBridge>();
}
