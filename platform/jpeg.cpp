// JPEG decoding with libjpeg(-turbo): an error handler that returns control instead of ending the
// process.
#include "platform/jpeg.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>

#include <jpeglib.h>

namespace platform {
namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// libjpeg's own error_exit calls exit(); ours jumps back into DecodeRgb.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// The program logs nothing, so libjpeg's messages are not printed.
void OutputMessage(j_common_ptr) {}

struct RawImage {
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
};

// Larger than any picture this program could embed. Checked against the header before anything
// is allocated for the picture, so a forged size costs nothing.
constexpr JDIMENSION MaxSide = 4096;
// libjpeg's own working memory, the coefficients of a progressive picture above all: ample for
// the banner, and a few megabytes where a forged or oversized picture would take gigabytes.
constexpr long MaxLibraryMemory = 16L * 1024 * 1024;

// Plain C state only between setjmp and longjmp: no C++ object with a destructor lives here.
bool DecodeRgb(const unsigned char* data, unsigned long size, RawImage* out) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  unsigned char* volatile pixels = nullptr;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = OutputMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(pixels);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // Past this libjpeg fails with an error, which lands in the handler above.
  cinfo.mem->max_memory_to_use = MaxLibraryMemory;
  jpeg_mem_src(&cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.image_width > MaxSide || cinfo.image_height > MaxSide) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 3) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // QImage wants each row 4-byte aligned.
  const std::size_t stride = (std::size_t{cinfo.output_width} * 3 + 3) & ~std::size_t{3};
  pixels = static_cast<unsigned char*>(std::malloc(stride * cinfo.output_height));
  if (pixels == nullptr) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  const bool clean = err.pub.num_warnings == 0;
  out->width = static_cast<int>(cinfo.output_width);
  out->height = static_cast<int>(cinfo.output_height);
  out->stride = stride;
  jpeg_destroy_decompress(&cinfo);
  if (!clean) {
    std::free(pixels);
    return false;
  }
  out->pixels = pixels;
  return true;
}

void FreePixels(void* pixels) { std::free(pixels); }

}  // namespace

QImage DecodeJpeg(QByteArrayView bytes) {
  if (bytes.isEmpty()) return {};
  RawImage raw;
  if (!DecodeRgb(reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()), &raw)) {
    return {};
  }
  const QImage wrapped(raw.pixels, raw.width, raw.height, static_cast<qsizetype>(raw.stride),
                       QImage::Format_RGB888, FreePixels, raw.pixels);
  // RGB32 is what the raster engine paints fastest.
  return wrapped.convertToFormat(QImage::Format_RGB32);
}

}  // namespace platform
