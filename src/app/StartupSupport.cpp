#include "app/StartupSupport.h"

#include <array>

namespace StartupSupport {

QString translationResourceForLocale(const QString &locale)
{
    struct Row
    {
        std::array<const char *, 2> markers;
        const char *resource;
    };
    static constexpr std::array<Row, 8> kRows{{
        {{"TW", nullptr}, ":/translations/Korvan_TW.qm"},
        {{"CN", nullptr}, ":/translations/Korvan_CN.qm"},
        {{"JA", "JP"}, ":/translations/Korvan_JA.qm"},
        {{"KO", "KR"}, ":/translations/Korvan_KO.qm"},
        {{"TH", nullptr}, ":/translations/Korvan_TH.qm"},
        {{"VI", nullptr}, ":/translations/Korvan_VI.qm"},
        {{"RU", nullptr}, ":/translations/Korvan_RU.qm"},
        {{"TR", nullptr}, ":/translations/Korvan_TR.qm"},
    }};
    for (const Row &row : kRows) {
        for (const char *marker : row.markers) {
            if (marker && locale.contains(QLatin1String(marker), Qt::CaseInsensitive))
                return QLatin1String(row.resource);
        }
    }
    return {};
}

QString graphicsApiName(int api)
{
    static constexpr std::array<const char *, 9> kNames{
        "Unknown", "Software", "OpenVG", "OpenGL", "Direct3D11", "Vulkan", "Metal", "Null", "Direct3D12"};
    if (api >= 0 && api < int(kNames.size()))
        return QLatin1String(kNames[std::size_t(api)]);
    return QStringLiteral("Unknown(%1)").arg(api);
}

} // namespace StartupSupport
