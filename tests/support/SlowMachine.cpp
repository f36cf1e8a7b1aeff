#include "support/SlowMachine.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <algorithm>
#include <cmath>

namespace KorvanTest {

double timeFactor()
{
    static const double factor = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("KORVAN_TEST_TIME_FACTOR").toDouble(&ok);
        return ok && std::isfinite(value) ? std::clamp(value, 1.0, 100.0) : 1.0;
    }();
    return factor;
}

int scaledMs(int ms)
{
    return int(std::ceil(double(ms) * timeFactor()));
}

} // namespace KorvanTest
