// JPEG decoding with libjpeg(-turbo) from bytes in memory.
#pragma once

#include <QByteArrayView>
#include <QImage>

namespace platform {

// A null image for anything libjpeg does not read cleanly (errors and corrupt-data
// warnings alike), so a damaged picture shows nothing rather than garbage.
QImage DecodeJpeg(QByteArrayView bytes);

}  // namespace platform
