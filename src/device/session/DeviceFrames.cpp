// The phone's physical screen, for a pointer in the phone's own pixels.
#include "device/session/Device.h"

QSize Device::physicalScreenSize() const
{
    // (-1, -1) until the phone's facts have been read.
    return m_deviceInfo.screen_size;
}
