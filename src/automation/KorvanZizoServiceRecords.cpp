#include "automation/KorvanZizoServiceRecords.h"

namespace KorvanZizo {

VisionTemplateMatchMode visionMatchModeFromName(const QString &name)
{
    const QString key = name.trimmed().toLower();
    if (key == QLatin1String("gray") || key == QLatin1String("grayscale"))
        return VisionTemplateMatchMode::Gray;
    if (key == QLatin1String("edge") || key == QLatin1String("edges") || key == QLatin1String("canny"))
        return VisionTemplateMatchMode::Edge;
    if (key == QLatin1String("detail") || key == QLatin1String("details") || key == QLatin1String("masked"))
        return VisionTemplateMatchMode::Detail;
    return VisionTemplateMatchMode::Color;
}

QString templateMatchModeName(VisionTemplateMatchMode mode)
{
    switch (mode) {
    case VisionTemplateMatchMode::Gray:
        return QStringLiteral("gray");
    case VisionTemplateMatchMode::Edge:
        return QStringLiteral("edge");
    case VisionTemplateMatchMode::Detail:
        return QStringLiteral("detail");
    case VisionTemplateMatchMode::Color:
        break;
    }
    return QStringLiteral("color");
}

} // namespace KorvanZizo
