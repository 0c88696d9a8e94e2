/*
 * Binds the general translation table to dialogs, looking texts up as DialogText under their
 * template.
 */
#include "ui/win32/dialog_text.h"

#include "ui/message_table.h"

void TranslateDialogText(const char* text, char* out, int outSize, const char* templateName) {
  Translate(text, out, outSize, templateName, DialogText);
}

bool DialogsRightToLeft() { return messageTable.rightToLeft; }
