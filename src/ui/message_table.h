// The translation block: an optional table in the module file, in front of the appended archive, that replaces
// every English text the module shows (string-table texts and dialog texts), rescales dialogs and can switch
// them to right-to-left layout. Its entries are keyed by the CRC-32 of the English text with a prefix.
#pragma once

#include <stdint.h>

struct MessageTable {
  char* text;        // the block after unescaping, lines separated by form feeds; null when the module has none
  int32_t size;      // bytes in text
  bool rightToLeft;  // dialogs are laid out right to left
};

extern MessageTable messageTable;

enum TranslationKind : int { StringText, DialogText };

// The block is searched for in the file (the name as given when it holds a path separator, else beside
// moduleName), from its start up to the archive marker. rtlResource is set when the module carries a dialog
// resource named "RTL", which lays dialogs out right to left whatever the block says.
void LoadMessageTable(const char* fileName, const char* moduleName, bool rtlResource);
// Drops a loaded block (tests and the end of the run).
void FreeMessageTable();

// The translation of text into out (outSize bytes, at most 255 characters of a last entry); the English text
// when there is none. out may be text itself. context is a dialog's template name or null.
void Translate(const char* text, char* out, int outSize, const char* context, TranslationKind kind);

// How a dialog is scaled: the block's "width*height" percentages for the template, 100 and 100 without one.
struct DialogScale {
  int widthPercent;
  int heightPercent;
  bool Scaled() const { return widthPercent != 100 || heightPercent != 100; }
};
DialogScale DialogScaleOf(const char* templateName);

// A control's place when its dialog is scaled: x and y relative to the dialog's client origin, then width and
// height, all multiplied by the percentages (integer arithmetic, rounding toward zero).
struct ControlBox {
  int x;
  int y;
  int width;
  int height;
};
ControlBox ScaleControlBox(const ControlBox& box, const DialogScale& scale);
