#pragma once

class ColorManager;

namespace KorvanQml {

// Registers, under "Korvan" 1.0, the application-core singletons that the
// shared controls read: `AppConfig` and `ColorManager`, each the process-wide
// instance and never owned by the engine. A given colour manager takes the
// place of ColorManager::instance() (tests drive the platform's scheme through
// one of their own). Called once at start-up, before any document is loaded.
void registerCoreSingletons(ColorManager *colorManager = nullptr);

} // namespace KorvanQml
