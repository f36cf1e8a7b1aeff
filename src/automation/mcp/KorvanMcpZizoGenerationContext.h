#pragma once

#include <QtCore/QJsonObject>

namespace KorvanZizo {

// The document an agent reads first when it writes a Zizo profile: target
// runtimes, the display language (the "locale" setting, read on each call),
// profile defaults, naming, machine fields, sources of truth, child flows,
// when to ask the user, and the order of the flow tools. Main thread.
QJsonObject zizoGenerationContext();

} // namespace KorvanZizo
