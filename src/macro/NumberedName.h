#pragma once

#include <QtCore/QString>

#include <functional>

// The first free "<stem> (<n>)" for a name that is taken. A name that already
// ends in " (<n>)" counts on from n + 1 with the text before it as the stem;
// digits that do not fit a 32-bit integer start again at 1.
QString numberedFreeName(const QString &takenName, const std::function<bool(const QString &)> &isTaken);
