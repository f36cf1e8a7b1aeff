#pragma once

namespace KorvanQml {

// Registers, under "Korvan" 1.0, the application-core singletons that the
// shared controls read: `AppConfig` (the process-wide instance, never owned
// by the engine). Called once at start-up, before any document is loaded.
void registerCoreSingletons();

} // namespace KorvanQml
