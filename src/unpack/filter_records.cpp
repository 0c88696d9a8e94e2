// Filter records in the LZ and PPM streams, the definitions and runs they create, and the flush that runs
// the filters over their blocks of the window.
#include <new>
#include <string.h>

#include "platform/error_reporter.h"
#include "unpack/filter_step_budget.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_data_pipe.h"

namespace {

FilterEntry* NewEntry() {
  FilterEntry* entry = new (std::nothrow) FilterEntry;
  if (entry == nullptr) errorReporter.ReportNoMemory();
  return entry;
}

void Put32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// The fixed fields are written in place, so the area must at least hold them.
void EnsureFixedArea(GrowArray<uint8_t>& area) {
  const size_t old = area.Size();
  if (old < VmFixedGlobalSize) {
    area.Resize(VmFixedGlobalSize);
    memset(area.Data() + old, 0, VmFixedGlobalSize - old);
  }
}

// Finished runs leave empty slots; they are squeezed out so that the list stays in stream order, and the new
// run takes the first slot after the others.
void Schedule(GrowArray<FilterEntry*>& scheduled, FilterEntry* run) {
  size_t used = 0;
  const size_t slots = scheduled.Size();
  for (size_t i = 0; i < slots; i++) {
    if (scheduled[i] != nullptr) scheduled[used++] = scheduled[i];
  }
  if (used == slots) {
    scheduled.Push(nullptr);
  } else {
    for (size_t i = used; i < slots; i++) scheduled[i] = nullptr;
  }
  scheduled[used] = run;
}

// A new definition's program: its length, then its bytes, prepared for the machine.
bool ReadProgram(BitReader& reader, FilterVm& vm, FilterEntry& definition) {
  const uint32_t codeLength = ReadNumber(reader);
  if (codeLength == 0 || codeLength >= 0x10000) return false;
  GrowArray<uint8_t> code(codeLength);
  for (uint32_t i = 0; i < codeLength; i++) {
    if (reader.bytePos + 3 >= BitReader::kBufferSize) return false;
    code[i] = static_cast<uint8_t>(reader.ReadBits(8));
  }
  vm.Prepare(code.Data(), codeLength, definition.program);
  return true;
}

// The run's program shares its definition's commands and copies its constants; its global area starts with
// the registers, the block length and the use count.
void SetUpRunProgram(FilterEntry& run, FilterEntry& definition, const uint32_t* registers) {
  FilterProgram& program = run.program;
  program.sharedCommands = definition.program.commands.Data();
  program.commandCount = definition.program.commandCount;
  const size_t constantSize = definition.program.constantBytes.Size();
  if (constantSize > 0 && constantSize < 0x2000) {
    program.constantBytes.Resize(0);
    program.constantBytes.Append(definition.program.constantBytes.Data(), constantSize);
  }
  memcpy(program.initRegisters, registers, sizeof(program.initRegisters));

  EnsureFixedArea(program.sharedArea);
  uint8_t* area = program.sharedArea.Data();
  for (int i = 0; i < 7; i++) Put32(area + VmGlobalRegisters + 4 * i, registers[i]);
  Put32(area + VmGlobalBlockLength, run.blockSize);
  Put32(area + VmGlobalOutputPos, 0);
  Put32(area + VmGlobalUseCount, run.useCount);
  memset(area + VmGlobalKeepSize, 0, VmFixedGlobalSize - VmGlobalKeepSize);
}

// Data the record gives the run, after the fixed part of its global area.
bool ReadRunData(BitReader& reader, FilterProgram& program) {
  if (reader.bytePos + 3 >= BitReader::kBufferSize) return false;
  const uint32_t dataSize = ReadNumber(reader);
  if (dataSize > VmPersistentLimit) return false;
  if (program.sharedArea.Size() < dataSize + VmFixedGlobalSize) program.sharedArea.Resize(dataSize + VmFixedGlobalSize);
  uint8_t* area = program.sharedArea.Data();
  for (uint32_t i = 0; i < dataSize; i++) {
    if (reader.bytePos + 3 >= BitReader::kBufferSize) return false;
    area[VmFixedGlobalSize + i] = static_cast<uint8_t>(reader.ReadBits(8));
  }
  return true;
}

}  // namespace

bool LzDecoder::ReadFilterCode() {
  BitReader& reader = input_.reader;
  const uint32_t first = reader.ReadBits(8);
  uint32_t length = (first & 7) + 1;
  if (length == 7)
    length = reader.ReadBits(8) + 7;
  else if (length == 8)
    length = reader.ReadBits(16);
  recordBytes_.Resize(length);
  uint8_t* bytes = recordBytes_.Data();
  for (uint32_t i = 0; i < length; i++) {
    // A refill that fails just before the last byte is ignored and that byte read anyway.
    if (reader.bytePos >= input_.fillEnd - 1 && !input_.RefillInput() && i + 1 < length) return false;
    bytes[i] = static_cast<uint8_t>(reader.ReadBits(8));
  }
  return AddFilter(first, bytes, length);
}

bool LzDecoder::ReadFilterCodePpm() {
  const int first = ppm_.NextByte();
  if (first < 0) return false;
  uint32_t length = (static_cast<uint32_t>(first) & 7) + 1;
  if (length == 7) {
    const int extra = ppm_.NextByte();
    if (extra < 0) return false;
    length = static_cast<uint32_t>(extra) + 7;
  } else if (length == 8) {
    const int high = ppm_.NextByte();
    if (high < 0) return false;
    const int low = ppm_.NextByte();
    if (low < 0) return false;
    length = static_cast<uint32_t>(high << 8 | low);
  }
  recordBytes_.Resize(length);
  uint8_t* bytes = recordBytes_.Data();
  for (uint32_t i = 0; i < length; i++) {
    const int byte = ppm_.NextByte();
    if (byte < 0) return false;
    bytes[i] = static_cast<uint8_t>(byte);
  }
  return AddFilter(static_cast<uint32_t>(first), bytes, length);
}

bool LzDecoder::AddFilter(uint32_t firstByte, const uint8_t* bytes, uint32_t length) {
  BitReader& reader = recordReader_;
  reader.Load(bytes, static_cast<int32_t>(length));
  vm_.EnsureMemory();

  uint32_t number = lastDefinition_;
  if (firstByte & 0x80) {
    number = ReadNumber(reader);
    if (number == 0)
      DiscardFilters();
    else
      number--;
  }
  if (number > definitions_.Size() || number > lastBlockLengths_.Size()) return false;
  lastDefinition_ = number;
  const bool newDefinition = number == definitions_.Size();

  size_t pending = 0;
  for (size_t i = 0; i < scheduled_.Size(); i++) pending += scheduled_[i] != nullptr;
  if (pending >= FilterPendingLimit) return false;

  if (newDefinition) {
    if (number > FilterDefinitionLimit) return false;
    definitions_.Push(NewEntry());
    lastBlockLengths_.Push(0);
  } else {
    definitions_[number]->useCount++;
  }
  FilterEntry& definition = *definitions_[number];
  FilterEntry* run = NewEntry();
  run->definition = number;
  Schedule(scheduled_, run);
  run->useCount = definition.useCount;

  uint32_t start = ReadNumber(reader);
  if (firstByte & 0x40) start += 258;
  run->blockPos = (writePos_ + start) & kWindowMask;
  run->blockSize = (firstByte & 0x20) ? ReadNumber(reader) : lastBlockLengths_[number];
  lastBlockLengths_[number] = run->blockSize;
  // A block that begins beyond the data still waiting for the flush lies in the next pass over the window.
  run->deferred = writePos_ != flushPos_ && start >= ((flushPos_ - writePos_) & kWindowMask);

  uint32_t registers[7] = {};
  registers[3] = VmGlobalAddress;
  registers[4] = run->blockSize;
  registers[5] = run->useCount;
  if (firstByte & 0x10) {
    const uint32_t mask = reader.ReadBits(7);
    for (int i = 0; i < 7; i++) {
      if (mask & (1u << i)) registers[i] = ReadNumber(reader);
    }
  }

  if (newDefinition && !ReadProgram(reader, vm_, definition)) return false;
  SetUpRunProgram(*run, definition, registers);
  return (firstByte & 0x08) == 0 || ReadRunData(reader, run->program);
}

void LzDecoder::DiscardFilters() {
  lastBlockLengths_.Clear();
  lastDefinition_ = 0;
  for (size_t i = 0; i < definitions_.Size(); i++) delete definitions_[i];
  definitions_.Clear();
  for (size_t i = 0; i < scheduled_.Size(); i++) delete scheduled_[i];
  scheduled_.Clear();
}

void LzDecoder::RunFilter(FilterEntry& run) {
  FilterProgram& program = run.program;
  GrowArray<uint8_t>& kept = definitions_[run.definition]->program.sharedArea;
  EnsureFixedArea(program.sharedArea);
  // The definition's persistent data replaces whatever the record carried.
  if (kept.Size() > VmFixedGlobalSize) {
    program.sharedArea.Resize(kept.Size());
    memcpy(program.sharedArea.Data() + VmFixedGlobalSize, kept.Data() + VmFixedGlobalSize,
           kept.Size() - VmFixedGlobalSize);
  }
  const uint64_t position = static_cast<uint64_t>(producedSize);
  program.initRegisters[6] = static_cast<uint32_t>(position);
  Put32(program.sharedArea.Data() + VmGlobalFilePosLow, static_cast<uint32_t>(position));
  Put32(program.sharedArea.Data() + VmGlobalFilePosHigh, static_cast<uint32_t>(position >> 32));
  vm_.Execute(program);
  if (program.sharedArea.Size() > VmFixedGlobalSize) {
    if (kept.Size() < program.sharedArea.Size()) kept.Resize(program.sharedArea.Size());
    memcpy(kept.Data() + VmFixedGlobalSize, program.sharedArea.Data() + VmFixedGlobalSize,
           program.sharedArea.Size() - VmFixedGlobalSize);
  } else {
    kept.Clear();
  }
}

void LzDecoder::FlushWithFilters() {
  uint32_t begin = flushPos_;
  uint32_t size = (writePos_ - begin) & kWindowMask;
  const size_t slots = scheduled_.Size();
  for (size_t i = 0; i < slots; i++) {
    FilterEntry* run = scheduled_[i];
    if (run == nullptr) continue;
    if (run->deferred) {
      run->deferred = false;
      continue;
    }
    const uint32_t blockPos = run->blockPos;
    const uint32_t blockSize = run->blockSize;
    if (((blockPos - begin) & kWindowMask) >= size) continue;  // not begun yet
    if (begin != blockPos) {
      EmitRange(begin, blockPos);
      begin = blockPos;
      size = (writePos_ - begin) & kWindowMask;
    }
    if (blockSize > size) {
      // Incomplete: everything from this block on waits for the next flush.
      for (size_t k = i; k < slots; k++) {
        if (scheduled_[k] != nullptr) scheduled_[k]->deferred = false;
      }
      flushPos_ = begin;
      return;
    }
    const uint32_t blockEnd = (blockPos + blockSize) & kWindowMask;
    if (blockPos + blockSize > kWindowSize) {
      const uint32_t head = kWindowSize - blockPos;
      vm_.PlaceInMemory(0, window_ + blockPos, head);
      vm_.PlaceInMemory(head, window_, blockEnd);
    } else {
      vm_.PlaceInMemory(0, window_ + blockPos, blockSize);
    }
    // Runs chained on the same block below share this one credit: they produce no further data.
    filterStepBudget.Credit(blockSize);
    RunFilter(*run);
    uint32_t outStart = run->program.outputStart;
    uint32_t outSize = run->program.outputSize;
    delete run;
    scheduled_[i] = nullptr;

    // Further runs on the same block take the previous result as their input.
    while (i + 1 < slots) {
      FilterEntry* next = scheduled_[i + 1];
      if (next == nullptr || next->blockPos != blockPos || next->blockSize != outSize || next->deferred) break;
      vm_.PlaceInMemory(0, vm_.memory + outStart, outSize);
      RunFilter(*next);
      outStart = next->program.outputStart;
      outSize = next->program.outputSize;
      delete next;
      scheduled_[++i] = nullptr;
    }
    // Like any other output, the filtered block is cut off at the entry's size.
    if (producedSize < targetSize) {
      const int64_t room = targetSize - producedSize;
      pipe_->WriteUnpacked(vm_.memory + outStart, room < outSize ? static_cast<uint32_t>(room) : outSize);
    }
    producedSize += outSize;
    begin = blockEnd;
    size = (writePos_ - begin) & kWindowMask;
  }
  EmitRange(begin, writePos_);
  flushPos_ = writePos_;
}
