#pragma once

#include <QtCore/QString>

// Small decisions of the process start-up, kept apart so they can be checked
// without starting the program.
namespace StartupSupport {

// The translation resource for a locale name (the first matching row of a
// case-insensitive search for "TW", "CN", "JA"/"JP", "KO"/"KR", "TH", "VI",
// "RU", "TR"), or empty when the interface keeps its English source texts.
QString translationResourceForLocale(const QString &locale);

// Name of a scene-graph graphics interface value, for the start-up log.
QString graphicsApiName(int api);

} // namespace StartupSupport
