// The mapped reader: the common file header (check_file, text and binary) and
// every tokenizer operation, over arbitrary bytes.
#include "QKutils/OOPS_cpp/xmap.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Walks the body with every tokenizer operation in turn, as the text formats do.
void tokenize(xmap& m) {
  const char* last = nullptr;
  for (int step = 0; !m.at_end(); ++step) {
    // Every operation must leave the cursor inside the file.
    if (m.cursor() < m.begin() || m.cursor() > m.end()) fuzz_finding("cursor left the file");
    if (m.cursor() == last) m.skip_line();  // no progress: move on as the readers do
    last = m.cursor();
    switch (step % 6) {
      case 0:
        m.match_word("FILE");
        break;
      case 1:
        m.read_word();
        break;
      case 2:
        m.read_int();
        break;
      case 3:
        m.read_line();
        break;
      case 4:
        m.skip_blanks();
        break;
      default:
        m.skip_white();
        break;
    }
  }
}

void read_binary(xmap& m) {
  char bytes[8];
  while (!m.at_end()) m.read_n_rev(bytes, sizeof bytes);  // past the end: a fatal report
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  install_fuzz_hooks();
  const std::string path = write_input(data, size, "input");
  run_guarded([&] {
    xmap text(path);
    std::string comment;
    text.check_file(file_kind_text, {840, 900, 9002, 0}, "INSTALLER", &comment);
    tokenize(text);
    xmap plain(path);
    plain.check_file(file_kind_text, {900}, nullptr);
    tokenize(plain);
  });
  run_guarded([&] {
    xmap binary(path);
    if (binary.check_file(file_kind_binary, {1, 2, 900, 0}, nullptr)) read_binary(binary);
  });
  return 0;
}
