// Filter throughput: each standard routine, and the interpreter running an equivalent byte-code filter, next to
// a plain memcpy of the same block in the same run. The routines run over every byte of executables, so
// their ratio against memcpy is the number to watch; the interpreter's is reported with its steps per second.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "bench_timing.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"
#include "vm_assembler.h"

namespace {

// Code-like bytes: mostly small values, with call and jump opcodes about as often as in x86 code.
std::vector<uint8_t> SampleBlock(uint32_t size) {
  std::vector<uint8_t> block(size);
  uint32_t x = 12345;
  for (uint32_t i = 0; i < size; i++) {
    x = x * 1103515245 + 12345;
    const uint32_t r = x >> 16;
    block[i] = (r % 60 == 0) ? 0xE8 : (r % 97 == 0) ? 0xE9 : uint8_t(r >> 3);
  }
  return block;
}

void SetRegisters(FilterVm& vm, uint32_t length, uint32_t r0, uint32_t r1) {
  vm.registers[0] = r0;
  vm.registers[1] = r1;
  vm.registers[4] = length;
  vm.registers[6] = 0x1000;
}

// One delta channel in byte code: the interpreted twin of DeltaBytes with R0 = 1, six steps a byte.
std::vector<uint8_t> InterpretedDelta() {
  using Op = VmOpcode;
  VmAssembler a;
  a.Op(Op::Xor, R(1), R(1))
      .Op(Op::Mov, R(2), R(4))
      .Op(Op::Xor, R(6), R(6))
      .OpB(Op::Sub, R(6), At(1))  // 3: loop
      .OpB(Op::Mov, At(2), R(6))
      .Op(Op::Inc, R(1))
      .Op(Op::Inc, R(2))
      .Op(Op::Cmp, R(1), R(4))
      .Op(Op::Jb, Target(3))
      .Op(Op::Mov, AtAddress(VmGlobalAddress + VmGlobalOutputPos), R(4));
  return a.Code();
}

}  // namespace

int main() {
  FilterVm vm;
  vm.EnsureMemory();
  std::vector<uint8_t> copy(VmMemorySize);

  struct Routine {
    const char* name;
    uint32_t type;
    uint32_t length;
    uint32_t r0, r1;
  };
  const Routine routines[] = {
      {"X86Call", X86Call, 0x3BFFF, 0, 0},        {"X86CallJump", X86CallJump, 0x3BFFF, 0, 0},
      {"Ia64Branch", Ia64Branch, 0x3BFFF, 0, 0},  {"DeltaBytes", DeltaBytes, 0x1DFFF, 4, 0},
      {"RgbImage", RgbImage, 0x1DFFF, 3 * 640, 0}, {"AudioPredict", AudioPredict, 0x1DFFF, 2, 0},
      {"UpcaseText", UpcaseText, 0x1DFFF, 0, 0},
  };
  printf("%-14s %10s %10s %8s\n", "filter", "MB/s", "memcpy", "ratio");
  for (const Routine& r : routines) {
    const std::vector<uint8_t> block = SampleBlock(r.length);
    const double memcpySeconds = BestSeconds(25, 100, [&] { memcpy(copy.data(), block.data(), r.length); });
    const double seconds = BestSeconds(25, 4, [&] {
      vm.PlaceInMemory(0, block.data(), r.length);
      SetRegisters(vm, r.length, r.r0, r.r1);
      RunStandard(vm, r.type);
    });
    const double mb = r.length / 1e6;
    printf("%-14s %10.0f %10.0f %8.3f\n", r.name, mb / seconds, mb / memcpySeconds, memcpySeconds / seconds);
  }

  // The interpreter over the same delta coding, checked against the routine.
  const uint32_t length = 0x10000;
  const std::vector<uint8_t> block = SampleBlock(length);
  const std::vector<uint8_t> code = InterpretedDelta();
  FilterProgram program;
  vm.Prepare(code.data(), uint32_t(code.size()), program);
  const uint32_t init[7] = {1, 0, 0, VmGlobalAddress, length, 0, 0};
  memcpy(program.initRegisters, init, sizeof init);
  auto runInterpreted = [&] {
    vm.PlaceInMemory(0, block.data(), length);
    program.sharedArea.Resize(VmFixedGlobalSize);
    memset(program.sharedArea.Data(), 0, VmFixedGlobalSize);
    memcpy(program.sharedArea.Data() + VmGlobalBlockLength, &length, 4);
    vm.Execute(program);
  };
  runInterpreted();
  const std::vector<uint8_t> interpreted(vm.memory + program.outputStart,
                                         vm.memory + program.outputStart + program.outputSize);
  vm.PlaceInMemory(0, block.data(), length);
  SetRegisters(vm, length, 1, 0);
  RunStandard(vm, DeltaBytes);
  if (interpreted.size() != length || memcmp(interpreted.data(), vm.memory + length, length) != 0) {
    printf("interpreted delta differs from the routine\n");
    return 1;
  }
  const double memcpySeconds = BestSeconds(25, 500, [&] { memcpy(copy.data(), block.data(), length); });
  const double seconds = BestSeconds(25, 1, runInterpreted);
  const double steps = 6.0 * length + 5;
  printf("interpreter: %.0f M steps/s, %.1f MB/s on a 6-step-a-byte filter; ratio to memcpy %.5f\n",
         steps / seconds / 1e6, length / seconds / 1e6, memcpySeconds / seconds);
  return 0;
}
