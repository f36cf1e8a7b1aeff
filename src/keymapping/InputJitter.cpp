#include "keymapping/InputJitter.h"

#include "app/AppConfig.h"

#include <QtCore/QRandomGenerator>

namespace {

constexpr int kTapHoldMinMs = 50;
constexpr int kTapHoldRangeMs = 100;

} // namespace

InputJitterSettings keymapInputJitterSettings()
{
    const AppConfig *config = AppConfig::instance();
    return {config->getKeymapCoordinateJitterEnabled() ? config->getKeymapCoordinateJitterPercent() : 0,
            config->getKeymapDelayJitterEnabled() ? config->getKeymapDelayJitterPercent() : 0, 0};
}

InputJitterSettings macroInputJitterSettings()
{
    const AppConfig *config = AppConfig::instance();
    return {config->getMacroCoordinateJitterEnabled() ? config->getMacroCoordinateJitterPercent() : 0,
            config->getMacroDelayJitterEnabled() ? config->getMacroDelayJitterPercent() : 0, 0};
}

InputJitterSettings groupControlJitterSettings()
{
    const AppConfig *config = AppConfig::instance();
    return {config->getGroupControlCoordinateJitterEnabled()
                ? config->getGroupControlCoordinateJitterPercent()
                : 0,
            0, config->getGroupControlBaseDelayMs()};
}

double jitterValue(qint32 percent, double v, quint64 random64)
{
    if (percent <= 0)
        return v;
    const double spread = v * percent / 100.0;
    // Upper 53 bits as a uniform double in [0, 1).
    const double r = double(random64 >> 11) * 0x1.0p-53;
    return v + (2.0 * spread * r - spread);
}

double jitterCoordinate(const InputJitterSettings &settings, double v)
{
    if (settings.coordinatePercent() <= 0)
        return v;
    return jitterValue(settings.coordinatePercent(), v, QRandomGenerator64::global()->generate64());
}

double jitterDelay(const InputJitterSettings &settings, double delay)
{
    if (settings.delayPercent() <= 0)
        return delay;
    return jitterValue(settings.delayPercent(), delay, QRandomGenerator64::global()->generate64());
}

int tapHoldMsFromRandom(quint32 random32)
{
    return kTapHoldMinMs + int((quint64(random32) * (kTapHoldRangeMs + 1)) >> 32);
}

int randomTapHoldMs()
{
    return tapHoldMsFromRandom(QRandomGenerator::global()->generate());
}
