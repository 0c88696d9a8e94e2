// The filter machine on any program, and the native standard filters on any registers and block.
// Input: a mode byte, then for byte code a length byte and the code, then seven 32-bit registers, then the block.
// An odd mode runs the standard filter of type mode / 2 instead of byte code.
#include <string.h>

#include "fuzz_support.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace {

uint32_t Get32(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Put32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FilterVm* vm = [] {
    FilterVm* made = new FilterVm;
    made->EnsureMemory();
    return made;
  }();
  static FilterProgram definition;
  static FilterProgram run;
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  size_t at = 1;
  if ((mode & 1) == 0) {
    const size_t codeLength = data[at++];
    if (codeLength == 0 || at + codeLength > size) return 0;
    vm->Prepare(data + at, static_cast<uint32_t>(codeLength), definition);
    at += codeLength;
  } else {
    definition.commands.Clear();
    VmCommand standard;
    standard.opcode = VmOpcode::Standard;
    standard.first.kind = VmOperandKind::Immediate;
    standard.first.value = (mode >> 1) % 8;
    definition.commands.Push(standard);
    definition.commands.Push(VmCommand{});
    definition.commandCount = 2;
  }
  if (at + 28 > size) return 0;
  uint32_t registers[7];
  for (int i = 0; i < 7; i++) registers[i] = Get32(data + at + 4 * i);
  at += 28;

  const uint32_t blockSize = static_cast<uint32_t>(size - at < VmBlockLimit ? size - at : VmBlockLimit);
  registers[3] = VmGlobalAddress;
  registers[4] = blockSize;
  memcpy(run.initRegisters, registers, sizeof registers);
  run.sharedCommands = definition.commands.Data();
  run.commandCount = definition.commandCount;
  run.sharedArea.Resize(VmFixedGlobalSize);
  uint8_t* area = run.sharedArea.Data();
  memset(area, 0, VmFixedGlobalSize);
  for (int i = 0; i < 7; i++) Put32(area + VmGlobalRegisters + 4 * i, registers[i]);
  Put32(area + VmGlobalBlockLength, blockSize);
  run.constantBytes.Clear();
  if (definition.constantBytes.Size() != 0) {
    run.constantBytes.Append(definition.constantBytes.Data(), definition.constantBytes.Size());
  }

  vm->PlaceInMemory(0, data + at, blockSize);
  LimitFilterSteps(100000);
  vm->Execute(run);
  // The output must lie inside the machine's memory, as the flush relies on.
  if (run.outputStart + run.outputSize > VmMemorySize) __builtin_trap();
  return 0;
}
