#pragma once

#include <QtCore/QtTypes>
#include <QtGui/QImage>

// The latest decoded frame of a phone as a 24-bit RGB image with the
// decoder's count of decoded frames when it was taken: 1 for the first frame
// of a session, 0 when there is no image. A greater stamp means a newer frame.
struct DeviceMirrorFrameSnapshot
{
    QImage image;
    qint64 stamp = 0;
};
