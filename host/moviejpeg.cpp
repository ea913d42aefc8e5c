#include "host/moviejpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

// jpeglib.h wants size_t and FILE declared before it.
#include <jpeglib.h>

namespace host {

namespace {

// libjpeg reports errors through a callback that must not return: it jumps
// back to the call that started the work.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->back, 1);
}

// Warnings (corrupt but decodable data) are not errors; they are dropped.
void OnMessage(j_common_ptr, int) {}

// Where texel (x, y) of an I8 image `width` wide lies.
inline size_t I8Offset(u32 x, u32 y, u32 width) {
  return (static_cast<size_t>(y / 4) * (width / 8) + x / 8) * 32 + (y % 4) * 8 + (x % 8);
}

// The decoding itself, apart from anything with a destructor, since an error
// jumps out of it.
bool DecodeInto(jpeg_decompress_struct* cinfo, ErrorManager* err, const u8* data, size_t size, u32 width,
                u32 height, u8* scratch, u8* y, u8* cb, u8* cr) {
  if (setjmp(err->back) != 0) return false;
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
  // Checked before the decoder sizes its buffers from the header.
  if (cinfo->image_width != width || cinfo->image_height != height || cinfo->num_components != 3) {
    std::snprintf(err->message, sizeof err->message, "picture is %ux%u with %d components, not %ux%u",
                  cinfo->image_width, cinfo->image_height, cinfo->num_components, width, height);
    return false;
  }
  cinfo->out_color_space = JCS_YCbCr;
  jpeg_start_decompress(cinfo);
  // Two rows at a time: their luminance as it is, their chroma averaged over
  // each 2 x 2 block.
  u8* rows[2] = {scratch, scratch + static_cast<size_t>(width) * 3};
  for (u32 row = 0; row < height; row += 2) {
    for (u8* r : rows) {
      JSAMPROW line = r;
      if (jpeg_read_scanlines(cinfo, &line, 1) != 1) {
        std::snprintf(err->message, sizeof err->message, "picture ends early");
        return false;
      }
    }
    for (u32 x = 0; x < width; ++x) {
      y[I8Offset(x, row, width)] = rows[0][x * 3];
      y[I8Offset(x, row + 1, width)] = rows[1][x * 3];
    }
    for (u32 x = 0; x < width; x += 2) {
      for (int c = 1; c <= 2; ++c) {
        const u32 sum = rows[0][x * 3 + c] + rows[0][x * 3 + 3 + c] + rows[1][x * 3 + c] + rows[1][x * 3 + 3 + c];
        (c == 1 ? cb : cr)[I8Offset(x / 2, row / 2, width / 2)] = static_cast<u8>((sum + 2) / 4);
      }
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

bool EncodeInto(jpeg_compress_struct* cinfo, ErrorManager* err, const u8* rgb, u32 width, u32 height, int quality,
                unsigned char** out, unsigned long* outSize) {
  if (setjmp(err->back) != 0) return false;
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, out, outSize);
  cinfo->image_width = width;
  cinfo->image_height = height;
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < height) {
    JSAMPROW line = const_cast<u8*>(rgb + static_cast<size_t>(cinfo->next_scanline) * width * 3);
    jpeg_write_scanlines(cinfo, &line, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

size_t MovieJpeg_ScratchBytes(u32 width) { return static_cast<size_t>(width) * 3 * 2; }

bool MovieJpeg_Decode(const u8* data, size_t size, u32 width, u32 height, u8* scratch, u8* y, u8* cb, u8* cr,
                      std::string* why) {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  const bool ok = DecodeInto(&cinfo, &err, data, size, width, height, scratch, y, cb, cr);
  jpeg_destroy_decompress(&cinfo);
  if (!ok && why != nullptr) *why = err.message[0] ? err.message : "not a JPEG picture";
  return ok;
}

bool MovieJpeg_Encode(const u8* rgba, u32 width, u32 height, int quality, std::string* out) {
  std::vector<u8> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    rgb[i * 3] = rgba[i * 4];
    rgb[i * 3 + 1] = rgba[i * 4 + 1];
    rgb[i * 3 + 2] = rgba[i * 4 + 2];
  }
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  unsigned char* buffer = nullptr;
  unsigned long bytes = 0;
  const bool ok = EncodeInto(&cinfo, &err, rgb.data(), width, height, quality, &buffer, &bytes);
  jpeg_destroy_compress(&cinfo);
  if (ok) out->assign(reinterpret_cast<const char*>(buffer), bytes);
  std::free(buffer);
  return ok;
}

}  // namespace host
