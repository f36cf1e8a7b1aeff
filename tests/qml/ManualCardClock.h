#pragma once

#include "qml/CardClock.h"

// A card clock that moves only when the test moves it.
class ManualCardClock : public CardClock
{
    Q_OBJECT
    Q_PROPERTY(double now READ nowMs WRITE setNowMs)

public:
    explicit ManualCardClock(QObject *parent = nullptr) : CardClock(parent) {}

    double nowMs() const override { return m_now; }
    Q_INVOKABLE void setNowMs(double now) { m_now = now; }
    Q_INVOKABLE void advance(double ms) { m_now += ms; }

private:
    double m_now = 100000.0;
};
