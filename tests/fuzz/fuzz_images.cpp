// The image readers: one input through BMP, PNG or DDS, chosen at build time
// by FUZZ_IMAGE_KIND (1 BMP, 2 PNG, 3 DDS), each with several desired formats
// and layouts.
#include <cstring>
#include <vector>

#include "QKutils/TEX/TEX_bmp.h"
#include "QKutils/TEX/TEX_dds.h"
#include "QKutils/TEX/TEX_png.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct read_options {
  int format;
  int row_width;
  bool power_of_two;
};
constexpr read_options options[] = {
    {GL_RGBA, 0, false}, {GL_RGB, 0, true}, {GL_ALPHA, 0, false}, {GL_RGB, 3, false}};

void check_desc(const ImageDesc& d) {
  if (d.width <= 0 || d.height <= 0 || d.width > max_image_side || d.height > max_image_side) {
    fuzz_finding("accepted an image of " + std::to_string(d.width) + "x" +
                 std::to_string(d.height));
  }
}

// A refusal always says why.
void check_refusal(int status, const codec_report& report) {
  if (status != codec_ok && report.reason[0] == '\0') fuzz_finding("a refusal without a reason");
}

void read_dds(byte_view view) {
  ImageDesc desc;
  const unsigned char* pixels = nullptr;
  codec_report report;
  const int status = read_dds_header("f.dds", view, desc, pixels, report);
  check_refusal(status, report);
  if (status != codec_ok) return;
  check_desc(desc);
  const size_t need = image_bytes(desc);
  if (pixels < view.begin || pixels > view.end || need > size_t(view.end - pixels)) {
    fuzz_finding("the levels run past the end of the file");
  }
  // The texture manager flips a copy of the stored levels.
  std::vector<unsigned char> copy(pixels, pixels + need);
  flip_image(desc, copy.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  install_fuzz_hooks();
  // A private copy, so that a read one byte past the end is seen by ASan.
  std::vector<unsigned char> bytes(data, data + size);
  const byte_view view{bytes.data(), bytes.data() + bytes.size()};
  run_guarded([&] {
    if (FUZZ_IMAGE_KIND == 3) return read_dds(view);
    for (const read_options& o : options) {
      pixel_target target;
      ImageDesc desc;
      codec_report report;
      const int r =
          FUZZ_IMAGE_KIND == 1
              ? read_bmp("f.bmp", view, target, o.format, o.row_width, o.power_of_two, desc, report)
              : read_png("f.png", view, target, o.format, o.row_width, o.power_of_two,
                         o.format == GL_RGBA, desc, report);
      check_refusal(r, report);
      if (r == codec_ok) check_desc(desc);
    }
  });
  return 0;
}
