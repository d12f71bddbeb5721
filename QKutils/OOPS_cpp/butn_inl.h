// The template part of the toolkit: type-ahead search over any text source.
#pragma once

#include <cctype>

// The prefix restarts after a gap of more than one second or when another list types. Otherwise
// each character extends it, so "ab" then 'c' gives "abc". The result is the first row whose text
// starts with the prefix, ignoring case, or -1.
template <typename F>
int type_ahead(type_ahead_state& st, int identity, double now, char ch, int first, int last,
               F&& text_of) {
  if (now - st.last_time > 1.0 || identity != st.identity) st.prefix.clear();
  st.identity = identity;
  st.last_time = now;
  st.prefix += ch;
  for (int i = first; i <= last; ++i) {
    const std::string t = text_of(i);
    if (t.size() < st.prefix.size()) continue;
    bool same = true;
    for (size_t k = 0; k < st.prefix.size() && same; ++k) {
      same = std::tolower(static_cast<unsigned char>(t[k])) ==
             std::tolower(static_cast<unsigned char>(st.prefix[k]));
    }
    if (same) return i;
  }
  return -1;
}
