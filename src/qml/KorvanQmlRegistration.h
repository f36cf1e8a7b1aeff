#pragma once

class ColorManager;

namespace KorvanQml {

inline constexpr char kUri[] = "Korvan";
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;

// Registers, under "Korvan" 1.0, every program class the interface names: the
// creatable types and the application core's singletons, each singleton the
// process-wide instance and never owned by the engine, plus the value types
// the interface reads. Also hands each new application information's update
// descriptor to the desktop updater. A given colour manager takes the place of
// ColorManager::instance() (tests drive the platform's scheme through one of
// their own). Called once at start-up, before any document is loaded.
void registerInterfaceTypes(ColorManager *colorManager = nullptr);

} // namespace KorvanQml
