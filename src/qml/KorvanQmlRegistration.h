#pragma once

class ColorManager;

namespace KorvanQml {

inline constexpr char kUri[] = "Korvan";
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;

// Registers, under "Korvan" 1.0, every program class the interface names: the
// phone session's name, the creatable types and the singletons (the program's
// own singletons are each the process-wide instance and never owned by the
// engine; the run clock is made per engine and owned by it), plus the value
// types the interface reads. Also hands each new application information's update
// descriptor to the desktop updater. A given colour manager takes the place of
// ColorManager::instance() (tests drive the platform's scheme through one of
// their own). Called once at start-up, before any document is loaded.
void registerInterfaceTypes(ColorManager *colorManager = nullptr);

} // namespace KorvanQml
