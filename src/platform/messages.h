// The string table: every text the program shows, by id. Declared here, at the bottom, so that every layer can
// report by id; the texts and their translation are defined in ui/messages.cpp.
#pragma once

enum MessageId : int {
  MsgSelectDestination = 100,
  MsgExtracting = 101,
  MsgSkipping = 102,
  MsgUnexpectedEnd = 103,
  MsgHeaderCorrupt = 104,
  MsgCommentHeaderCorrupt = 105,
  MsgCommentCorrupt = 106,
  MsgNoMemory = 107,
  MsgUnknownMethod = 108,
  MsgCannotOpen = 109,
  MsgCannotCreate = 110,
  MsgCannotCreateFolder = 111,
  MsgCrcFailedEncrypted = 112,
  MsgCrcFailed = 113,
  MsgPackedCrcFailed = 114,
  MsgWrongPassword = 115,
  MsgWriteError = 116,
  MsgReadError = 117,
  MsgCloseError = 118,
  MsgVolumeAbsent = 119,
  MsgNotAnArchive = 120,
  MsgExtractingFrom = 121,
  MsgNextVolume = 123,
  MsgArchiveHeaderCorrupt = 124,
  MsgClose = 125,
  MsgError = 126,
  MsgErrorsEncountered = 127,
  MsgBytes = 128,
  MsgModifiedOn = 129,
  MsgFolderNotAccessible = 130,
  MsgSomeNotCreated = 131,
  MsgSomeCorrupt = 132,
  MsgAllFiles = 133,
  MsgNoPasswordSkipped = 134,
  MsgNoPasswordHeaders = 135,
  MsgEntryShort = 140,
  MsgDefaultText1 = 150,
  MsgDefaultText2 = 151,
  MsgDefaultText3 = 152,
  MsgDefaultText4 = 153,
  MsgDefaultText5 = 154,
  MsgDefaultText6 = 155,
  // Ids the engine asks for that have no text: their reports show nothing and are not counted.
  MsgSeekError = 516,
  MsgNothingExtracted = 835,
  MsgSecurityRefused = 996,
  MsgDeviceOutput = 1030,
  MsgUnusableName = 1110,
  MsgSubBlockHeaderCorrupt = 1135,
  MsgSubBlockUnsupported = 1136,
  MsgSubBlockCrc = 1137,
};

// The English text of an id, untranslated; "" for an id without text.
const char* StringTableText(int id);
// The text of an id, translated when the module carries a translation, in one of 8 rotating 256-byte buffers.
const char* LoadText(int id);
