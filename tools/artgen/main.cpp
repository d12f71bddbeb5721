// artgen: draws the program's three pictures from code and writes them as
// PNG files (the interface atlas, the image-button sheet and the full-screen
// picture).  Usage: artgen [--preview FOLDER] [output folder] [font folder];
// the output folder defaults to assets/art under the current folder, and
// --preview also writes the documentation's previews and mock screens.
// artgen --icon SHEET OUT cuts the desktop icon from the sheet's PNG instead.
// Exit status 1 when a font cannot be loaded or a file cannot be read or written.
#include <cstdio>
#include <string>

#include "tools/artgen/art.h"
#include "tools/artgen/preview.h"

bool art_fonts::open(const char* dir) {
  const std::string d = std::string(dir) + "/";
  return ui.open(d + "DejaVuSansCondensed.ttf", 11) &&
         label.open(d + "DejaVuSansCondensed.ttf", 8) &&
         caption.open(d + "DejaVuSans-Bold.ttf", 11) && heading.open(d + "DejaVuSans-Bold.ttf", 30);
}

int main(int argc, char** argv) {
  std::string preview;
  if (argc > 1 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::printf(
        "Usage: artgen [--preview FOLDER] [output folder] [font folder]\n"
        "       artgen --icon SHEET.png ICON.png\n");
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--icon") return write_icon(argv[2], argv[3]) ? 0 : 1;
  if (argc > 2 && std::string(argv[1]) == "--preview") {
    preview = argv[2];
    argc -= 2;
    argv += 2;
  }
  const std::string out = argc > 1 ? std::string(argv[1]) : std::string("assets/art");
  art_fonts fonts;
  if (!fonts.open(argc > 2 ? argv[2] : ARTGEN_FONT_DIR)) return 1;

  canvas atlas(512, 512), sheet(1024, 1024), backdrop(1024, 768);
  draw_atlas(atlas, fonts);
  draw_sheet(sheet, fonts);
  draw_backdrop(backdrop, fonts);
  bool ok = write_png(atlas, out + "/interface_atlas.png");
  ok = write_png(sheet, out + "/button_sheet.png") && ok;
  ok = write_png(backdrop, out + "/full_screen.png") && ok;
  if (!preview.empty()) ok = write_previews(atlas, sheet, backdrop, preview) && ok;
  if (ok) std::printf("artgen: wrote the three pictures into %s\n", out.c_str());
  return ok ? 0 : 1;
}
