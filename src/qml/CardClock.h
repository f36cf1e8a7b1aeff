#pragma once

#include <QtCore/QObject>

// The time source of the device cards' time stamps (frame-rate intervals and
// the like): milliseconds on the process's monotonic clock, so a change of the
// wall clock never bends a measured interval. Tests put a clock of their own
// in its place.
class CardClock : public QObject
{
    Q_OBJECT

public:
    explicit CardClock(QObject *parent = nullptr);

    Q_INVOKABLE virtual double nowMs() const;

    // The process-wide steady clock, used where a card was given none.
    static CardClock *system();
};
