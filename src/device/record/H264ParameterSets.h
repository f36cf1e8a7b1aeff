#pragma once

#include <QtCore/QSize>

// The picture size an H.264 sequence parameter set announces (cropping
// applied), read from Annex B bytes such as a configuration packet; invalid
// when the bytes hold no readable sequence parameter set.
QSize h264PictureSize(const unsigned char *data, int size);
