#pragma once

#include <QtCore/QStringList>

namespace KorvanTest {

// Keeps the text of every message logged while it exists (one at a time),
// and passes each message on to the handler installed before it.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    void clear();
};

} // namespace KorvanTest
