/*
 * Path splitting, prefix and suffix tests, a saturating decimal parser, a folder-name check and a
 * streaming escaper for terminal output. Between append calls, control_escaper keeps a held 0xc2
 * lead byte and a count of UTF-8 continuation bytes still expected, so shown() is just one append
 * followed by finish().
 */
#include "QKutils/GenH/qk_string.h"

path_parts split_last_component(std::string_view path) {
  size_t len = path.size();
  if (len == 0) return {};
  size_t search_end = len;  // one past the last byte searched
  // The trailing slash is left out of the search only for paths of three bytes or more, so "/" and
  // "a/" are searched whole: "/" finds its slash at 0 and gives last "" and folder "/".
  if (len >= 3 && path[len - 1] == '/') search_end = len - 1;
  size_t slash = path.substr(0, search_end).rfind('/');
  // With no slash, the whole path is the last component and the folder is empty.
  if (slash == std::string_view::npos) return {std::string(path), {}};
  return {std::string(path.substr(slash + 1)), std::string(path.substr(0, slash + 1))};
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

int parse_decimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  int sign = 1;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') sign = -1;
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamped at 2147483648 so that "-2147483648" still reaches INT_MIN after the sign. A positive
    // value that large, such as "99999999999", is cut to 2147483647 below.
    if (value > 2147483648LL) value = 2147483648LL;  // saturate instead of overflowing
  }
  value *= sign;
  if (value > 2147483647LL) value = 2147483647LL;
  return static_cast<int>(value);
}

bool is_plain_folder_name(std::string_view name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

namespace {

void append_hex_escape(std::string& out, unsigned char c) {
  static const char digits[] = "0123456789abcdef";
  out.append("\\x");
  out.push_back(digits[c >> 4]);
  out.push_back(digits[c & 15]);
}

// Continuation bytes that follow a UTF-8 lead byte, or 0 for any other byte.
int continuations_after(unsigned char c) {
  if (c >= 0xc2 && c <= 0xdf) return 1;
  if (c >= 0xe0 && c <= 0xef) return 2;
  if (c >= 0xf0 && c <= 0xf4) return 3;
  return 0;
}

}  // namespace

void control_escaper::append(std::string_view in, std::string& out) {
  for (const char ch : in) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (lead_ != 0) {  // after 0xc2: U+0080-U+009F are controls, U+00A0-U+00BF text
      const unsigned char lead = lead_;
      lead_ = 0;
      // A C1 control after 0xc2 is escaped as both of its bytes: 0xc2 0x9b becomes "\xc2\x9b".
      if (c >= 0x80 && c <= 0x9f) {
        append_hex_escape(out, lead);
        append_hex_escape(out, c);
        continue;
      }
      // Any other byte releases the held lead. A continuation byte in 0xa0-0xbf passes with it,
      // and anything else is then handled below as a fresh byte.
      out.push_back(static_cast<char>(lead));
      if (c >= 0xa0 && c <= 0xbf) {
        out.push_back(ch);
        continue;
      }
    }
    // Only a continuation byte that an earlier lead announced passes here. A stray one goes to the
    // escape test, so 0x80-0x9f is escaped and 0xa0-0xbf passes.
    if (c >= 0x80 && c <= 0xbf && continuations_ > 0) {
      --continuations_;
      out.push_back(ch);
      continue;
    }
    continuations_ = 0;
    const bool c0 = c < 0x20 && c != '\n' && c != '\r' && c != '\t';
    if (c0 || c == 0x7f || (c >= 0x80 && c <= 0x9f)) {
      append_hex_escape(out, c);
    } else if (c == 0xc2) {
      lead_ = c;
    } else {
      continuations_ = continuations_after(c);
      out.push_back(ch);
    }
  }
}

void control_escaper::finish(std::string& out) {
  if (lead_ != 0) out.push_back(static_cast<char>(lead_));
  lead_ = 0;
  continuations_ = 0;
}

std::string shown(std::string_view text) {
  std::string out;
  control_escaper e;
  e.append(text, out);
  e.finish(out);
  return out;
}
