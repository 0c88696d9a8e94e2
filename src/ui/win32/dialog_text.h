// Dialog texts in the user's language: the translation block's entries for a dialog's caption, control texts,
// scale, and the layout direction of every dialog.
#pragma once

// out receives the translation of text in the dialog templateName (text itself when there is none); "" as text
// asks for the dialog's scale entry.
void TranslateDialogText(const char* text, char* out, int outSize, const char* templateName);
// Dialogs are laid out right to left.
bool DialogsRightToLeft();
