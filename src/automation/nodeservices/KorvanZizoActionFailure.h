#pragma once

#include "automation/KorvanZizoServiceRecords.h"

namespace KorvanZizo {

// A failed node-service result: the message, an empty output, no elapsed time.
inline KorvanZizoActionResult actionFailure(const QString &message)
{
    KorvanZizoActionResult result;
    result.error = message;
    return result;
}

} // namespace KorvanZizo
