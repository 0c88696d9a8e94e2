/*
 * Maps numeric ids to the module's English texts and hands them out translated. StringTableText
 * walks the constant table and returns the untranslated text; LoadText copies that into one of
 * eight static buffers and lets Translate overwrite it in place. Because translations are keyed by
 * the English text, the lookup has to come first, and rewording a table entry also changes the key
 * under which its translation is found.
 */
#include "platform/messages.h"

#include <string.h>

#include "ui/message_table.h"

namespace {

struct TableEntry {
  int id;
  const char* text;
};

constexpr TableEntry kStringTable[] = {
    {100, "Select destination folder"},
    {101, "Extracting %s"},
    {102, "Skipping %s"},
    {103, "Unexpected end of archive"},
    {104, "The file \"%s\" header is corrupt"},
    {105, "The archive comment header is corrupt"},
    {106, "The archive comment is corrupt"},
    {107, "Not enough memory"},
    {108, "Unknown method in %s"},
    {109, "Cannot open %s"},
    {110, "Cannot create %s"},
    {111, "Cannot create folder %s"},
    {112, "CRC failed in the encrypted file %s (wrong password ?)"},
    {113, "CRC failed in %s"},
    {114, "Packed data CRC failed in %s"},
    {115, "Wrong password for %s"},
    {116, "Write error in the file %s. Probably the disk is full"},
    {117, "Read error in the file %s"},
    {118, "File close error"},
    {119, "The required volume is absent"},
    {120, "The archive is either in unknown format or damaged"},
    {121, "Extracting from %s"},
    {123, "Next volume"},
    {124, "The archive header is corrupt"},
    {125, "Close"},
    {126, "Error"},
    {127, "Errors encountered while performing the operation\nLook at the information window for more details"},
    {128, "bytes"},
    {129, "modified on"},
    {130, "folder is not accessible"},
    {131, "Some files could not be created.\nPlease close all applications, reboot Windows and restart this "
          "installation"},
    {132, "Some installation files are corrupt.\nPlease download a fresh copy and retry the installation"},
    {133, "All files"},
    {134, "No password for the encrypted file %s: it is skipped"},
    {135, "No password for the encrypted headers of %s: nothing is extracted"},
    {140, "%s is incomplete: the archive holds less data than its header gives"},
    {150, "<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"},
    {151, "<li>Use <b>Browse</b> button to select the destination"},
    {152, "folder from the folders tree. It can be also entered"},
    {153, "manually.</lI><br><br>"},
    {154, "<lI>If the destination folder does not exist, it will be"},
    {155, "created automatically before extraction.</lI></ul>"},
};

}  // namespace

// The table is scanned from its start, so its order has no effect on the result. An id without an
// entry, such as 122, gives an empty text, never null.
const char* StringTableText(int id) {
  for (const TableEntry& entry : kStringTable) {
    if (entry.id == id) return entry.text;
  }
  return "";
}

const char* LoadText(int id) {
  // The buffers are used in turn: a result stays intact through the next seven calls, and the
  // eighth call after it overwrites it.
  static char buffers[8][256];
  static unsigned next;
  char* buffer = buffers[next++ & 7];
  strncpy(buffer, StringTableText(id), 255);
  // strncpy writes no terminator when the source has 255 characters or more.
  buffer[255] = 0;
  Translate(buffer, buffer, 256, nullptr, StringText);
  return buffer;
}
