/*
 * Converts 16-bit surfaces to 8-bit RGB, writes and reads PNG files, and keeps a copy of the last
 * presented frame for screenshots. RecordPresentedFrame copies raw pixels while a screenshot is
 * requested through the environment or frames are being kept. The two frame writers later convert
 * that copy and pass it to WritePngRgb, which encodes in memory before replacing the file. A frame
 * must be recorded before either of them has anything to write.
 */
#include "platform/Screenshot.h"

#include <png.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/File.h"
#include "platform/UserDirs.h"

namespace platform {
namespace {

int LowestBit(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }
int BitCount(uint32_t mask) { return __builtin_popcount(mask); }

// Scales a channel to 8 bits by repeating its top bits downwards, so zero stays 0 and full scale
// becomes 255. With 5 bits, 31 shifts to 248, then 248 >> 5 adds 7 to make 255; 16 becomes 128 + 4
// = 132. Expects at most 8 bits.
uint8_t Widen(uint32_t value, int bits) {
  if (bits <= 0) return 0;
  uint32_t v = value << (8 - bits);
  for (int have = bits; have < 8; have += bits) v |= v >> bits;
  return static_cast<uint8_t>(v);
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

void PixelToRgb(uint16_t pixel, PixelMasks masks, uint8_t rgb[3]) {
  const uint32_t m[3] = {masks.red, masks.green, masks.blue};
  // Shift and width come from the mask, so any contiguous layout works. For mask 0x07E0 the shift
  // is 5 and the width 6. A zero mask yields 0 for that channel.
  for (int c = 0; c < 3; ++c) rgb[c] = Widen((pixel & m[c]) >> LowestBit(m[c]), BitCount(m[c]));
}

std::vector<uint8_t> SurfaceToRgb(const Surface& surface) {
  std::vector<uint8_t> rgb(size_t(surface.Width()) * surface.Height() * 3);
  const PixelMasks masks = surface.Masks();
  for (uint32_t y = 0; y < surface.Height(); ++y)
    for (uint32_t x = 0; x < surface.Width(); ++x)
      PixelToRgb(surface.PixelAt(x, y), masks, &rgb[(size_t(y) * surface.Width() + x) * 3]);
  return rgb;
}

namespace {

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void FlushNothing(png_structp) {}

// The PNG in memory; false when libpng fails.
bool EncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb, std::string* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  volatile bool ok = png && info;
  // No error callbacks were given, so libpng reports a failure by jumping back here, where setjmp
  // then returns non-zero. Both outcomes reach the destroy call below.
  if (ok && setjmp(png_jmpbuf(png))) {
    ok = false;
  } else if (ok) {
    png_set_write_fn(png, out, AppendPngBytes, FlushNothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * width * 3]));
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return ok;
}

}  // namespace

bool WritePngRgb(const std::filesystem::path& file, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
                 std::string* error) {
  // EncodePng takes row pointers straight from the vector, so the size must match exactly: a 2 by
  // 2 picture needs 12 bytes.
  if (rgb.size() != size_t(width) * height * 3 || width == 0 || height == 0) {
    SetError(error, "empty or mis-sized picture");
    return false;
  }
  std::string bytes;
  if (!EncodePng(width, height, rgb, &bytes)) {
    SetError(error, "cannot encode " + file.string());
    return false;
  }
  // Written as every file of the user's is: one replacement, never a torn file.
  std::string step;
  const int code = ReplaceFile(
      file.string(),
      [&bytes](std::string* text) {
        *text = std::move(bytes);
        return true;
      },
      &step, false);
  if (code) {
    SetError(error, "cannot write " + file.string() + " (" + step + ": " + std::strerror(code) + ")");
    return false;
  }
  return true;
}

bool WritePng(const std::filesystem::path& file, const Surface& surface, std::string* error) {
  return WritePngRgb(file, surface.Width(), surface.Height(), SurfaceToRgb(surface), error);
}

bool ReadPngRgb(const std::filesystem::path& file, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgb,
                std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) {
    SetError(error, "cannot read " + file.string());
    return false;
  }
  // The output format must be set before PNG_IMAGE_SIZE, which derives the buffer size from it.
  // Other PNG layouts are converted to RGB on reading.
  image.format = PNG_FORMAT_RGB;
  rgb->assign(PNG_IMAGE_SIZE(image), 0);
  // A row stride of 0 means tightly packed rows. On failure rgb has already been resized, while
  // width and height stay untouched.
  if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
    png_image_free(&image);
    SetError(error, "cannot decode " + file.string());
    return false;
  }
  *width = image.width;
  *height = image.height;
  return true;
}

namespace {

// The last presented frame, kept while a screenshot is asked for: its
// 16-bit rows, converted only when the file is written.
struct PresentedFrame {
  std::vector<uint16_t> pixels;
  uint32_t width = 0, height = 0;
  PixelMasks masks{0, 0, 0};
  bool fresh = false;
};

// Allocated on first use and never freed, so the frame outlives static destruction at exit.
PresentedFrame& LastFrame() {
  static auto* frame = new PresentedFrame;
  return *frame;
}

std::atomic<bool> KeepFrames{false};

}  // namespace

std::filesystem::path RequestedScreenshotPath() {
  const char* v = std::getenv("ZOLTARIC_SCREENSHOT");
  if (!v || !v[0]) return {};
  const std::filesystem::path file(v);
  // A relative path is taken from the data folder, not from the current directory.
  return file.is_absolute() ? file : DataDir() / file;
}

void KeepPresentedFrames(bool keep) { KeepFrames.store(keep); }

void RecordPresentedFrame(const Surface& surface, const Rect& area) {
  const char* v = std::getenv("ZOLTARIC_SCREENSHOT");
  if ((!v || !v[0]) && !KeepFrames.load()) return;
  // The area is clipped to the surface so the row copies stay inside it. If nothing remains, the
  // previously recorded frame is kept.
  const int32_t left = std::max(area.left, 0), top = std::max(area.top, 0);
  const int32_t right = std::min<int32_t>(area.right, static_cast<int32_t>(surface.Width()));
  const int32_t bottom = std::min<int32_t>(area.bottom, static_cast<int32_t>(surface.Height()));
  if (left >= right || top >= bottom) return;
  PresentedFrame& frame = LastFrame();
  frame.width = static_cast<uint32_t>(right - left);
  frame.height = static_cast<uint32_t>(bottom - top);
  frame.masks = surface.Masks();
  frame.pixels.resize(size_t(frame.width) * frame.height);
  for (int32_t y = top; y < bottom; ++y) {
    // Rows are copied one by one because the surface pitch may exceed the visible width, while the
    // kept frame is packed. Pitch is in bytes and pixels take two, so a left edge of 10 skips 20
    // bytes.
    std::memcpy(&frame.pixels[size_t(y - top) * frame.width], surface.Bytes() + size_t(y) * surface.Pitch() + left * 2,
                size_t(frame.width) * 2);
  }
  frame.fresh = true;
}

bool WritePresentedFrame(const std::filesystem::path& file, std::string* error) {
  // Unlike WriteRequestedScreenshot, this neither checks nor clears fresh, so the same frame can
  // be written repeatedly.
  PresentedFrame& frame = LastFrame();
  if (frame.pixels.empty()) {
    if (error) *error = "no frame was presented";
    return false;
  }
  std::vector<uint8_t> rgb(frame.pixels.size() * 3);
  for (size_t i = 0; i < frame.pixels.size(); ++i) PixelToRgb(frame.pixels[i], frame.masks, &rgb[i * 3]);
  return WritePngRgb(file.is_absolute() ? file : DataDir() / file, frame.width, frame.height, rgb, error);
}

bool WriteRequestedScreenshot() {
  PresentedFrame& frame = LastFrame();
  const std::filesystem::path file = RequestedScreenshotPath();
  // Having no request or no new frame counts as success; only a failed write returns false.
  if (file.empty() || !frame.fresh) return true;
  // Cleared before the write, so a failure is not retried until another frame is recorded.
  frame.fresh = false;
  std::vector<uint8_t> rgb(frame.pixels.size() * 3);
  for (size_t i = 0; i < frame.pixels.size(); ++i) PixelToRgb(frame.pixels[i], frame.masks, &rgb[i * 3]);
  std::string error;
  if (!WritePngRgb(file, frame.width, frame.height, rgb, &error)) {
    std::fprintf(stderr, "zoltaric: screenshot not written: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
