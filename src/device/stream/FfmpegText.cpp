#include "device/stream/FfmpegText.h"

extern "C" {
#include <libavutil/error.h>
}

QString ffmpegErrorText(int errorCode)
{
    char text[64] = {};
    av_strerror(errorCode, text, sizeof text);
    return QString::fromUtf8(text);
}
