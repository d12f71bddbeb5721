/*
 * Supplies the three compiled-in PNG pictures to the texture manager. embedded_png maps a picture
 * number to its byte range. decode runs that range through read_png into RGBA and takes the
 * declared size from the pictures table. embedded_image keeps each decoded result in a
 * function-local static, so each picture is decoded once. Whatever the reader noted goes through
 * show_codec_report: log-only notes go to the log, the rest become t_alert alerts.
 */
#include "QKutils/OOPS_cpp/tman_embedded.h"

#include <cstddef>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/TEX/TEX_png.h"

// Written at build time from assets/art/*.png.
extern const unsigned char embedded_art_interface_atlas[];
extern const size_t embedded_art_interface_atlas_size;
extern const unsigned char embedded_art_button_sheet[];
extern const size_t embedded_art_button_sheet_size;
extern const unsigned char embedded_art_full_screen[];
extern const size_t embedded_art_full_screen_size;

namespace {

struct picture_info {
  int number;
  int width, height;  // declared image size
  const char* name;
};

// The declared width and height come from this table, while the row length and row count come from
// what the reader reports in desc.
constexpr picture_info pictures[] = {{tex_interface_atlas, 512, 512, "interface_atlas.png"},
                                     {tex_button_sheet, 1010, 764, "button_sheet.png"},
                                     {tex_full_screen, 1024, 768, "full_screen.png"}};

const picture_info* info_of(int number) {
  for (const auto& p : pictures) {
    if (p.number == number) return &p;
  }
  return nullptr;
}

embedded_picture decode(int number) {
  embedded_picture pic;
  const picture_info* info = info_of(number);
  // An unknown number gives a default picture: number 0 and no pixels.
  if (!info) return pic;
  pixel_target target;
  ImageDesc desc;
  codec_report report;
  const int status =
      read_png(info->name, embedded_png(number), target, GL_RGBA, 0, false, false, desc, report);
  show_codec_report(report);
  // On a failed decode the alerts have already been shown, and the picture stays empty with number
  // 0.
  if (status != codec_ok) return pic;
  pic.number = number;
  pic.width = info->width;
  pic.height = info->height;
  pic.texture_width = desc.width;
  pic.rows = desc.height;
  pic.pixels = std::move(target.owned);
  return pic;
}

}  // namespace

byte_view embedded_png(int number) {
  const unsigned char* data = nullptr;
  size_t size = 0;
  if (number == tex_interface_atlas) {
    data = embedded_art_interface_atlas;
    size = embedded_art_interface_atlas_size;
  } else if (number == tex_button_sheet) {
    data = embedded_art_button_sheet;
    size = embedded_art_button_sheet_size;
  } else if (number == tex_full_screen) {
    data = embedded_art_full_screen;
    size = embedded_art_full_screen_size;
  }
  // An unknown number leaves data null, which gives an empty view {nullptr, nullptr}.
  return {data, data ? data + size : nullptr};
}

void show_codec_report(const codec_report& report) {
  for (const codec_note& n : report.notes) {
    if (n.log_only) {
      qk_log() << n.text1 << "\n";
    } else {
      show_alert(0, n.text1, n.text2, n.text3, "", t_alert, report.unit, n.line);
    }
  }
}

const embedded_picture& embedded_image(int number) {
  // The first call initialises all three statics, whichever number is asked for; the language
  // makes that initialisation thread-safe, and later calls return the same objects.
  static const embedded_picture atlas = decode(tex_interface_atlas);
  static const embedded_picture sheet = decode(tex_button_sheet);
  static const embedded_picture full = decode(tex_full_screen);
  static const embedded_picture none;
  if (number == tex_interface_atlas) return atlas;
  if (number == tex_button_sheet) return sheet;
  if (number == tex_full_screen) return full;
  return none;
}
