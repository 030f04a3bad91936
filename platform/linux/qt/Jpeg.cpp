/*
 * Turns JPEG bytes into a QImage, copying the decoded pixels so the image outlives the decoder's
 * buffer.
 */
#include "platform/linux/qt/Jpeg.h"

#include "platform/engines/jpeg/Jpeg.h"

namespace mj::platform::qt {

QImage DecodeJpeg(std::span<const unsigned char> bytes) {
    const jpeg::Picture p = jpeg::Decode(bytes);
    if (p.Empty()) return {};
    return QImage(p.rgb.data(), p.width, p.height, static_cast<qsizetype>(p.width) * 3, QImage::Format_RGB888).copy();
}

}  // namespace mj::platform::qt
