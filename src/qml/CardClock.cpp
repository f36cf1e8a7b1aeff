#include "qml/CardClock.h"

#include <QtCore/QElapsedTimer>

namespace {

const QElapsedTimer &processClock()
{
    static const QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer;
}

} // namespace

CardClock::CardClock(QObject *parent) : QObject(parent) {}

double CardClock::nowMs() const
{
    return double(processClock().elapsed());
}

CardClock *CardClock::system()
{
    static CardClock clock;
    return &clock;
}
