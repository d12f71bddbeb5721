#include "QKutils/GenH/qk_string.h"

path_parts split_last_component(std::string_view path) {
  size_t len = path.size();
  if (len == 0) return {};
  size_t search_end = len;  // one past the last byte searched
  if (len >= 3 && path[len - 1] == '/') search_end = len - 1;
  size_t slash = path.substr(0, search_end).rfind('/');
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
