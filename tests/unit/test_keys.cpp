// Key translation: the key-code table, characters (none for the keys above
// Latin-1 that are known by their code alone), modifier flags, the dropped
// keys, and what an unconsumed press does to the confirm, escape and delete
// keys.
#include <gtest/gtest.h>

// After gtest: X.h defines None as a macro.
#include <X11/X.h>
#include <X11/keysym.h>

#include "QKutils/GenC/qk_mnw.h"

namespace {

// One row of the translation table: the key's two symbols, the X modifier state, press or release,
// and the key code, character and flags expected back.
struct key_case {
  const char* what;
  unsigned long sym0, sym1;  // the key's first and second symbols
  unsigned state;
  bool press;
  // The rows show how the flags are built: 8 for a plain press, 9 with Shift, 12 with Control, 10
  // with Mod1 and 16 for a release, while Lock, Mod2 and Mod4 add nothing.
  int code, ch, flags;
  // For dropped rows the code, character and flags go unchecked, so the zeros and eights written
  // there mean nothing.
  bool dropped;
};

// The symbol for the current Shift state, as the event handler takes it.
key_result translate(const key_case& k) {
  // Only ShiftMask picks the second symbol and Lock does not, which is why the caps lock row still
  // expects 'a'.
  unsigned long shifted = (k.state & ShiftMask) ? k.sym1 : k.sym0;
  // The ampersand row shows the second symbol supplying the code, 49 from XK_1, while the
  // character stays '&'. The keypad end row, whose second symbol is XK_KP_1, still gets code 0.
  return translate_key(k.sym0, k.sym1, shifted, k.state, k.press);
}

// Control or Mod1 clears the character of printable keys, yet the arrows keep 28 to 31 and the
// keypad digits keep theirs, while keypad add loses its '+'. Keys above Latin-1, such as Home,
// Delete and the function keys, get a code and no character. A Latin-1 letter with no row gets
// code 0 but keeps its character.
TEST(KeyTranslation, Table) {
  const key_case cases[] = {
      {"a", XK_a, XK_A, 0, true, 65, 'a', 8, false},
      {"shift a", XK_a, XK_A, ShiftMask, true, 65, 'A', 9, false},
      {"control a", XK_a, XK_A, ControlMask, true, 65, 0, 12, false},
      {"alt a", XK_a, XK_A, Mod1Mask, true, 65, 0, 10, false},
      {"caps lock bit ignored", XK_a, XK_A, LockMask, true, 65, 'a', 8, false},
      {"other modifier bits ignored", XK_a, XK_A, Mod2Mask | Mod4Mask, true, 65, 'a', 8, false},
      {"a released", XK_a, XK_A, 0, false, 65, 'a', 16, false},
      {"z", XK_z, XK_Z, 0, true, 90, 'z', 8, false},
      {"left", XK_Left, NoSymbol, 0, true, 37, 28, 8, false},
      {"right", XK_Right, NoSymbol, 0, true, 39, 29, 8, false},
      {"up", XK_Up, NoSymbol, 0, true, 38, 30, 8, false},
      {"down", XK_Down, NoSymbol, 0, true, 40, 31, 8, false},
      {"control left keeps its character", XK_Left, NoSymbol, ControlMask, true, 37, 28, 12, false},
      {"escape", XK_Escape, NoSymbol, 0, true, 27, 27, 8, false},
      {"backspace", XK_BackSpace, NoSymbol, 0, true, 8, 8, 8, false},
      {"tab", XK_Tab, XK_ISO_Left_Tab, 0, true, 9, 9, 8, false},
      {"return", XK_Return, NoSymbol, 0, true, 13, 13, 8, false},
      {"space", XK_space, NoSymbol, 0, true, 32, ' ', 8, false},
      {"clear", XK_Clear, NoSymbol, 0, true, 12, 0, 8, false},
      {"home", XK_Home, NoSymbol, 0, true, 36, 0, 8, false},
      {"end", XK_End, NoSymbol, 0, true, 35, 0, 8, false},
      {"page up", XK_Prior, NoSymbol, 0, true, 33, 0, 8, false},
      {"delete", XK_Delete, NoSymbol, 0, true, 46, 0, 8, false},
      {"insert", XK_Insert, NoSymbol, 0, true, 45, 0, 8, false},
      {"help", XK_Help, NoSymbol, 0, true, 47, 0, 8, false},
      {"digit 0", XK_0, XK_parenright, 0, true, 48, '0', 8, false},
      {"digit 9 shifted", XK_9, XK_parenleft, ShiftMask, true, 57, '(', 9, false},
      {"keypad 3", XK_KP_3, XK_KP_3, 0, true, 99, '3', 8, false},
      {"keypad 0 with control", XK_KP_0, XK_KP_0, ControlMask, true, 96, '0', 12, false},
      {"keypad decimal", XK_KP_Decimal, XK_KP_Decimal, 0, true, 110, '.', 8, false},
      {"keypad multiply", XK_KP_Multiply, NoSymbol, 0, true, 106, '*', 8, false},
      {"keypad add", XK_KP_Add, NoSymbol, 0, true, 107, '+', 8, false},
      {"keypad subtract", XK_KP_Subtract, NoSymbol, 0, true, 109, '-', 8, false},
      {"keypad add with control", XK_KP_Add, NoSymbol, ControlMask, true, 107, 0, 12, false},
      {"keypad divide", XK_KP_Divide, NoSymbol, 0, true, 111, '/', 8, false},
      {"keypad enter", XK_KP_Enter, NoSymbol, 0, true, 188, 0, 8, false},
      {"keypad equal", XK_KP_Equal, NoSymbol, 0, true, 189, '=', 8, false},
      {"F1", XK_F1, NoSymbol, 0, true, 112, 0, 8, false},
      {"F24", XK_F24, NoSymbol, 0, true, 135, 0, 8, false},
      {"latin-1 letter", XK_eacute, XK_Eacute, 0, true, 0, 0xE9, 8, false},
      {"equal", XK_equal, XK_plus, 0, true, 176, '=', 8, false},
      {"minus", XK_minus, XK_underscore, 0, true, 177, '-', 8, false},
      {"brace right", XK_braceright, NoSymbol, 0, true, 178, '}', 8, false},
      {"brace left", XK_braceleft, NoSymbol, 0, true, 179, '{', 8, false},
      {"apostrophe", XK_apostrophe, XK_quotedbl, 0, true, 180, '\'', 8, false},
      {"grave", XK_grave, XK_asciitilde, 0, true, 186, '`', 8, false},
      {"bracket left: no row", XK_bracketleft, XK_braceleft, 0, true, 0, '[', 8, false},
      {"bracket right shifted", XK_bracketright, XK_braceright, ShiftMask, true, 0, '}', 9, false},
      {"bracket with control", XK_bracketleft, XK_braceleft, ControlMask, true, 0, 0, 12, false},
      {"second symbol a digit", XK_ampersand, XK_1, 0, true, 49, '&', 8, false},
      {"keypad end with numlock off", XK_KP_End, XK_KP_1, 0, true, 0, 0, 8, false},
      {"caps lock", XK_Caps_Lock, NoSymbol, 0, true, 0, 0, 0, true},
      {"num lock", XK_Num_Lock, NoSymbol, 0, true, 0, 0, 0, true},
      {"scroll lock", XK_Scroll_Lock, NoSymbol, 0, false, 0, 0, 0, true},
      {"shift left", XK_Shift_L, NoSymbol, 0, true, 0, 0, 8, true},
      {"control left", XK_Control_L, NoSymbol, 0, true, 0, 0, 8, true},
      {"alt left", XK_Alt_L, XK_Meta_L, 0, true, 0, 0, 8, true},
  };
  for (const key_case& k : cases) {
    key_result r = translate(k);
    EXPECT_EQ(r.dropped, k.dropped) << k.what;
    // A dropped key has no code, character or flags worth comparing, so its row ends after the
    // dropped check.
    if (k.dropped) continue;
    EXPECT_EQ(r.key_code, k.code) << k.what;
    EXPECT_EQ(r.ch, k.ch) << k.what;
    EXPECT_EQ(r.flags, k.flags) << k.what;
  }
}

TEST(KeyTranslation, EveryTableRow) {
  // Every symbol of the first 64K, with no second symbol to fall back on:
  // each code comes from exactly one key, the codes are exactly the table's
  // 109 (the letter and digit keys take their upper-case ASCII code, the
  // control keys their control character), and none is 44 or 187.
  std::vector<int> keys_with(256, 0);
  // Counts the symbols that map to a nonzero code. With one key per code, this equals the number
  // of codes in the table.
  int rows = 0;
  for (unsigned long sym = 0; sym < 0x10000; ++sym) {
    const int code = key_code_for(sym, NoSymbol);
    // Checking the range first keeps keys_with, which has 256 entries, from being indexed outside
    // its bounds.
    ASSERT_GE(code, 0) << sym;
    ASSERT_LT(code, 256) << sym;
    // Code 0 means the symbol has no row, so it is neither counted nor tallied.
    if (code == 0) continue;
    ++rows;
    ++keys_with[code];
  }
  // The in_table set below also totals 109: 5 control codes, 25 from 32 to 57 without 44, 26
  // letters, 40 from 96 to 135, 11 from 176 to 186, and 188 and 189.
  EXPECT_EQ(rows, 109);
  auto in_table = [](int code) {
    return code == 8 || code == 9 || code == 12 || code == 13 || code == 27 ||
           (code >= 32 && code <= 57 && code != 44) || (code >= 65 && code <= 90) ||
           (code >= 96 && code <= 135) || (code >= 176 && code <= 186) || code == 188 ||
           code == 189;
  };
  // Starting at 1 skips code 0, the no-row value. Every other code must come from exactly one
  // symbol if it is in the table, and from none if it is not.
  for (int code = 1; code < 256; ++code) EXPECT_EQ(keys_with[code], in_table(code) ? 1 : 0) << code;

  // Runs of keys: from the first key's code to the last's, one step per key.
  const struct {
    const char* what;
    unsigned long first, last;
    int first_code, last_code;
  } runs[] = {
      {"digits", XK_0, XK_9, '0', '9'},
      {"letters", XK_a, XK_z, 'A', 'Z'},
      {"keypad digits", XK_KP_0, XK_KP_9, 96, 105},
      {"keypad operators", XK_KP_Multiply, XK_KP_Divide, 106, 111},
      {"function keys", XK_F1, XK_F24, 112, 135},
  };
  // Checking both ends and then each step of one shows that a run has no gaps or repeats, e.g. F1
  // at 112 rising by one per symbol to F24 at 135.
  for (const auto& run : runs) {
    EXPECT_EQ(key_code_for(run.first, NoSymbol), run.first_code) << run.what;
    EXPECT_EQ(key_code_for(run.last, NoSymbol), run.last_code) << run.what;
    for (unsigned long sym = run.first; sym < run.last; ++sym) {
      EXPECT_EQ(key_code_for(sym + 1, NoSymbol), key_code_for(sym, NoSymbol) + 1) << run.what;
    }
  }
  // With no second symbol, the upper-case letter symbols have no row of their own. Only the
  // lower-case ones give 65 to 90.
  for (unsigned long sym = XK_A; sym <= XK_Z; ++sym) EXPECT_EQ(key_code_for(sym, NoSymbol), 0);

  // Keys in the order of their codes; 0 marks the one code no key has.
  auto in_order = [](const char* what, std::initializer_list<unsigned long> syms, int first) {
    // The code advances for every entry, placeholders included, so a 0 keeps its code's place. For
    // example, Select is 41, Print 42 and Execute 43; 44 is skipped; Insert, Delete and Help take
    // 45 to 47.
    int code = first;
    for (unsigned long sym : syms) {
      if (sym != 0) {
        EXPECT_EQ(key_code_for(sym, NoSymbol), code) << what << " " << sym;
      }
      ++code;
    }
  };
  in_order("control keys", {XK_BackSpace, XK_Tab}, 8);
  in_order("control keys", {XK_Clear, XK_Return}, 12);
  in_order("control keys", {XK_Escape}, 27);
  // Space is 32, then Prior 33, Next 34, End 35 and Home 36, and the arrows Left, Up, Right and
  // Down take 37 to 40.
  in_order("page and arrow keys",
           {XK_space, XK_Prior, XK_Next, XK_End, XK_Home, XK_Left, XK_Up, XK_Right, XK_Down}, 32);
  in_order("editing keys", {XK_Select, XK_Print, XK_Execute, 0, XK_Insert, XK_Delete, XK_Help}, 41);
  // Equal starts at 176 and grave ends the run at 186. 187 has no key, and the keypad Enter and
  // Equal take 188 and 189.
  in_order("punctuation",
           {XK_equal, XK_minus, XK_braceright, XK_braceleft, XK_apostrophe, XK_semicolon,
            XK_backslash, XK_comma, XK_slash, XK_period, XK_grave, 0, XK_KP_Enter, XK_KP_Equal},
           176);
}

// Global so that consume_all, passed as a plain function pointer, can report how often it was
// called.
int consumed_count = 0;
// Returning true claims every key, which ConsumedKeysGoNoFurther relies on.
bool consume_all(int, int, int) {
  ++consumed_count;
  return true;
}

// The hooks, input state and current screen are globals shared by every test, so each test starts
// and ends on screen 0 with no key handler.
class KeyDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_hooks.key_handler = nullptr;
    input = input_state_t{};
    switch_screen(0);
  }
  void TearDown() override {
    ui_hooks.key_handler = nullptr;
    switch_screen(0);
  }
  static key_result press(int code) { return key_result{false, code, 0, key_press}; }
};

// Return's 13 and code 187 set confirm, 27 sets escape, and 8 and 46 set delete. The keypad Enter
// code 188 and a letter set nothing, although no key in the table produces 187.
TEST_F(KeyDelivery, UnconsumedPressesSetTheFrameKeys) {
  const struct {
    int code;
    bool confirm, escape, del;
  } rows[] = {{13, true, false, false}, {187, true, false, false}, {27, false, true, false},
              {8, false, false, true},  {46, false, false, true},  {188, false, false, false},
              {65, false, false, false}};
  for (const auto& r : rows) {
    // All three flags are cleared before each row, so a flag left by an earlier row cannot pass a
    // later one.
    input.confirm_key = input.escape_key = input.delete_key = false;
    deliver_key(press(r.code));
    EXPECT_EQ(input.confirm_key, r.confirm) << r.code;
    EXPECT_EQ(input.escape_key, r.escape) << r.code;
    EXPECT_EQ(input.delete_key, r.del) << r.code;
  }
  input.confirm_key = false;
  deliver_key(key_result{false, 13, 13, key_release});
  EXPECT_FALSE(input.confirm_key);  // releases never set them
  deliver_key(key_result{true, 13, 13, key_press});
  EXPECT_FALSE(input.confirm_key);  // nor do dropped keys
}

TEST_F(KeyDelivery, ConsumedKeysGoNoFurther) {
  // The handler is set before the switch to screen 1, where an unconsumed Return would close the
  // screen. Staying on screen 1 with confirm still false shows that the key stopped at the
  // handler.
  ui_hooks.key_handler = consume_all;
  consumed_count = 0;
  switch_screen(1);
  deliver_key(press(13));
  EXPECT_EQ(consumed_count, 1);
  EXPECT_FALSE(input.confirm_key);
  EXPECT_EQ(current_screen, 1);
}

TEST_F(KeyDelivery, ReturnClosesDialogsWithCloseBoxesOnly) {
  switch_screen(1);
  // On the terms screen, Return closes the screen and is used up, so confirm is not left set.
  deliver_key(press(13));
  EXPECT_EQ(current_screen, 0);  // the terms screen closes
  EXPECT_FALSE(input.confirm_key);

  // These dialogs have no close boxes, so Return stays with them as the confirm flag, and the flag
  // is cleared before each next screen.
  for (int screen : {995, 996, 997, 998, 999}) {
    switch_screen(screen);
    deliver_key(press(13));
    EXPECT_EQ(current_screen, screen);
    EXPECT_TRUE(input.confirm_key);  // left for the dialog's own loop
    input.confirm_key = false;
  }
  switch_screen(0);
  deliver_key(press(13));
  EXPECT_EQ(current_screen, 0);
  EXPECT_TRUE(input.confirm_key);
}

}  // namespace
