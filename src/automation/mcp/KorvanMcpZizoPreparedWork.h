#pragma once

#include "automation/mcp/KorvanMcpToolDefinition.h"

#include <QtCore/QJsonObject>

#include <functional>

namespace KorvanZizo {

// What a flow tool prepares on the main thread: either a finished structured
// result (a failed check) or work for the thread pool. The work holds copies
// of everything it reads and never a Device, a manager or the tool set.
struct KorvanMcpZizoPreparedWork
{
    QJsonObject result;
    std::function<QJsonObject()> work;
};

// Work set: deferred, its structured result encoded on the pool thread; no
// work: the result at once. Either way the success form when "success" is
// true, else the error form of the whole object.
KorvanMcpToolOutcome preparedToolOutcome(const KorvanMcpZizoPreparedWork &prepared);

} // namespace KorvanZizo
