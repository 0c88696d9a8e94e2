// The data of sub-blocks: the archive comment and whatever the extraction applies to the file before them.
#include <string.h>

#include "archive/archive_reader.h"
#include "platform/charset.h"
#include "platform/error_reporter.h"
#include "platform/messages.h"
#include "platform/ui_calls.h"
#include "unpack/lz_decoder.h"

namespace {

// The newest decoder version this module reads.
constexpr int kNewestUnpackVersion = 36;

}  // namespace

// Checks the header, sets up subBlockPipe, unpacks through it and then compares the CRC. The
// reader must stand at the start of the packed data, where ReadBlock leaves it. When there is no
// packed data the result is true and the array is not touched, so callers pass an empty one.
bool ArchiveReader::UnpackSubBlock(GrowArray<uint8_t>* data, DiskFile* file) {
  EntryHead& head = subHead;
  if (computedCrc != head.blockCrc) {
    LogError(LoadText(MsgSubBlockHeaderCorrupt), OemToAnsiStatic(head.name));
    errorReporter.MergeCode(ExitCode::BadData);
    return false;
  }
  if (head.unpackVersion > kNewestUnpackVersion || head.packingMethod < '0' || head.packingMethod > '5') {
    LogError(LoadText(MsgSubBlockUnsupported), OemToAnsiStatic(head.name));
    return false;
  }
  const uint32_t packedLow = static_cast<uint32_t>(head.packedSize);
  const uint32_t unpackedLow = static_cast<uint32_t>(head.unpackedSize);
  // An empty part that continues in the next volume is no empty sub-block, so it goes on to the
  // pipe.
  if (packedLow == 0 && !head.HasFlag(ContinuesInNext)) return true;

  // No password is asked for here: without one, the sub-block is given up with no message.
  if (head.HasFlag(Encrypted) && options->password[0] == 0) return false;
  subBlockPipe.Reset();
  if (file == nullptr && data != nullptr) {
    data->Resize(unpackedLow);
    // Output shorter than announced must not leave stale memory in the result.
    if (unpackedLow != 0) memset(data->Data(), 0, unpackedLow);
    subBlockPipe.OutputToMemory(data->Data(), unpackedLow);
  }
  if (head.HasFlag(Encrypted)) {
    subBlockPipe.PrepareDecryption(head.unpackVersion, options->password, head.HasFlag(HasSalt) ? head.salt : nullptr,
                                   head.unpackVersion >= 36);
  }
  subBlockPipe.packedLeft = packedLow;
  subBlockPipe.Attach(this, file);
  subBlockPipe.reportProgress = false;
  subBlockPipe.continuesInNextVolume = head.HasFlag(ContinuesInNext);
  // DataContinues falls back on fileHead when it gets no header, and the flags there belong to
  // another entry.
  subBlockPipe.dataHeader = &head;

  if (head.packingMethod == '0') {
    subBlockPipe.CopyStored(unpackedLow);
  } else {
    LzDecoder* decoder = new LzDecoder(&subBlockPipe);
    decoder->AllocateWindow();
    decoder->targetSize = unpackedLow;
    decoder->Run(head.unpackVersion, false);
    delete decoder;
  }

  // outputCrc is the raw register and is inverted to match the stored value. head refers to
  // subHead itself, so after a volume switch dataCrc is the one from the continuation's header.
  if (~subBlockPipe.outputCrc != head.dataCrc) {
    LogError(LoadText(MsgSubBlockCrc), OemToAnsiStatic(head.name));
    errorReporter.MergeCode(ExitCode::BadData);
    if (data != nullptr) data->Release();
    return false;
  }
  return true;
}

bool ArchiveReader::ReadCommentData(GrowArray<char>* text, GrowArray<WideChar>* wideText) {
  const bool utf16 = (subHead.attributes & CommentIsUtf16) != 0;
  GrowArray<uint8_t> raw;
  // A failed unpack is treated as an empty comment, so both outputs still end up empty and
  // terminated.
  if (!UnpackSubBlock(&raw, nullptr)) raw.Clear();
  const size_t size = raw.Size();

  if (utf16) {
    // An odd last byte is ignored: 7 bytes make 3 units, and the text buffer below then gets 3 * 4
    // + 1 = 13 bytes.
    const size_t units = size / 2;
    GrowArray<WideChar> wide(units + 1);
    for (size_t i = 0; i < units; ++i) wide[i] = static_cast<WideChar>(raw[2 * i] | (raw[2 * i + 1] << 8));
    wide[units] = 0;
    text->Resize(units * 4 + 1);
    if (!WideToAnsi(wide.Data(), text->Data(), units * 4 + 1)) (*text)[0] = 0;
    // Cuts the text at its first zero, so the size counts only converted characters.
    text->Resize(strlen(text->Data()));
    if (wideText != nullptr) {
      wideText->Resize(units + 1);
      memcpy(wideText->Data(), wide.Data(), (units + 1) * sizeof(WideChar));
    }
  } else {
    text->Resize(size);
    if (size != 0) memcpy(text->Data(), raw.Data(), size);
    if (wideText != nullptr) {
      // AnsiToWide needs a terminated string; the Resize to size below takes this zero out of the
      // count again.
      text->Push(0);
      wideText->Resize(size + 1);
      if (!AnsiToWide(text->Data(), wideText->Data(), size + 1)) (*wideText)[0] = 0;
      // Double-byte characters give one unit for two bytes, so the wide text can be shorter than
      // size.
      wideText->Resize(WideLength(wideText->Data()) + 1);
      text->Resize(size);
    }
  }
  // A terminator after the counted text lets callers use it as a string.
  const size_t length = text->Size();
  text->Push(0);
  text->Resize(length);
  return length != 0;
}

bool ArchiveReader::ReadComment(GrowArray<char>* text, GrowArray<WideChar>* wideText) {
  text->Clear();
  if (wideText != nullptr) wideText->Clear();
  if (!hasComment) return false;
  SavedPosition keep(*this);
  if ((archiveHead.blockFlags & OldComment) != 0) return false;
  // The search starts right behind the archive header: with the marker at 1000 and a 13-byte
  // header, at 1013 + kMarkerSize. FindSubBlock then leaves the reader at the comment's packed
  // data, as ReadCommentData needs.
  Seek(static_cast<int64_t>(moduleSize) + kMarkerSize + archiveHead.blockSize, SeekFromStart);
  if (FindSubBlock("CMT") == 0) return false;
  return ReadCommentData(text, wideText);
}
