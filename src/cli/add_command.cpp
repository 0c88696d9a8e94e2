/*
 * Turns the arguments of the add command into an AddArguments record, refuses switches that do not
 * go together, and has the archive packed or updated. Each argument is offered to one group of
 * switches after another, and what no group may take is a name: first the archive, then the
 * inputs. AddCommand then loads the branding and asks for a password before any packing starts, so
 * that a refusal costs no work. For a self-extractor the archive is packed under a name of its
 * own, joined to the module and renamed. The progress callback and the closing report share
 * startTick, and a stop request in runState ends the run with code 255.
 */
#include "cli/add_command.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cli/pack_threads.h"
#include "cli/sfx_command.h"
#include "pack/archive_packer.h"
#include "pack/archive_update.h"
#include "pack/ppm_encoder.h"
#include "pack/volume_output.h"
#include "platform/clock.h"
#include "platform/run_state.h"
#include "platform/secure_wipe.h"
#include "platform/terminal.h"

namespace {

// Printed to stdout with code 0 for help, and to stderr with code 2 when the arguments are
// refused. The ranges named here are checked in TakeMethodSwitch and ParsePpmSwitch, so a change
// there has to be made here too.
constexpr char kAddUsage[] =
    "Usage: quz a [switches] ARCHIVE FILES|FOLDERS...\n"
    "Packs the files and folders (with everything below them) into a new ARCHIVE, under the names given.\n"
    "  -m0 .. -m5       store, or compress from fastest to best (default -m3)\n"
    "  -mc[ORDER][:MEM] PPM for text: model order 2-16, 19, 22 ... 64 (default 16) and memory 1-256m\n"
    "                   (default 128m; extracting needs as much); on at -m5, giving it turns it on at -m1..-m4\n"
    "  -mc+[ORDER][:MEM] every piece PPM, text or not\n"
    "  -mc-             no PPM, LZ only\n"
    "  -mt[N]           pack with N threads (default, and -mt alone: one per core the process may run on,\n"
    "                   as taskset or a container limits them); the archive is the same for any N. Each\n"
    "                   thread takes up to 71 MiB at -m1..-m3, 191 MiB at -m4, 371 MiB at -m5 (PPM's\n"
    "                   model and as much again for its trials come once, not per thread); fewer threads\n"
    "                   are used, with a notice, when they would take more than half the memory\n"
    "  -s               solid: all files as one stream, which packs many similar files much smaller\n"
    "  -p[PASSWORD]     encrypt the files' data (asked twice on the terminal when not given)\n"
    "  -hp[PASSWORD]    encrypt the data and the headers, names and comment included\n"
    "  -z FILE          the archive comment (the installation script) from FILE\n"
    "  -v SIZE[k|m|g]   volumes of SIZE bytes: ARCHIVE.part1.quz, ARCHIVE.part2.quz ...\n"
    "  -vo              with -v, the older names: ARCHIVE.quz, ARCHIVE.q00, ARCHIVE.q01 ...\n"
    "  -x WILDCARD      leave out names (or last name parts) that match; may be repeated\n"
    "  -C DIR           take the names after it relative to DIR: quz a -C build/app app.quz . packs what\n"
    "                   build/app holds without the folder's name\n"
    "  -sfx[=MODULE]    write a self-extractor: the module for --target, or the module file given\n"
    "  --target TARGET  with -sfx, the system it runs on: linux-x86_64, linux-aarch64, windows-x86,\n"
    "                   windows-x86_64 (default: the system quz runs on; see quz s --help)\n"
    "  --icon FILE.ico, --version-info KEY=VALUE\n"
    "                   with -sfx for Windows, the installer's icon and version information (see quz s --help)\n"
    "  -y               replace an existing archive\n"
    "  -u               add to an existing archive: files newer than their entry replace it, new files are\n"
    "                   added, the other entries are kept as they are (a new archive when there is none)\n"
    "  -f               freshen: only files newer than their entry in the archive replace it\n"
    "Names are stored relative: a leading \"/\" and everything up to the last \"..\" part go (one line says so);\n"
    "\".\" packs the current folder's contents. What cannot be stored is named with the reason and left out: a\n"
    "name not found, a FIFO, device or socket, an unreadable file or folder, a name over 1023 bytes or with\n"
    "a backslash.\n"
    "The archive is written as ARCHIVE.quz-part and renamed when whole. Exit codes: 0 done, 1 something left\n"
    "out (reported), 2 fatal error, 5 write error, 8 out of memory, 255 cancelled; the unfinished archive is\n"
    "removed on any failure.\n";

// Set by AddCommand after the password has been typed, so that waiting for the user does not lower
// the reported speed. It stands at file level because ShowProgress is a plain callback that gets
// only the two byte counts.
uint32_t startTick;

double Mib(uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// "642 bytes", "12.3 KiB", "4.5 MiB".
std::string SizeText(uint64_t bytes) {
  char text[32];
  // The unit is chosen before rounding: 1536 gives "1.5 KiB", while 1048575 is still below the MiB
  // limit and gives "1024.0 KiB".
  if (bytes < 1024) {
    snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else if (bytes < 1024 * 1024) {
    snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
  } else {
    snprintf(text, sizeof text, "%.1f MiB", Mib(bytes));
  }
  return text;
}

// "1 file", "2 folders".
std::string Counted(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string CountText(uint64_t files, uint64_t folders) {
  return Counted(files, "file", "files") + ", " + Counted(folders, "folder", "folders");
}

double Seconds() { return static_cast<double>(TickCount() - startTick) / 1000.0; }

// The packer's progress callback: false once a stop is requested, otherwise true, also when
// nothing is printed. The stop is tested ahead of the 200 ms limit, so a cancel does not wait for
// the next display.
bool ShowProgress(uint64_t bytesIn, uint64_t bytesOut) {
  if (runState.stopRequest != 0) return false;
  static uint32_t lastTick;
  const uint32_t now = TickCount();
  // The unsigned difference stays right when the tick counter wraps past its 32 bits.
  if (!StderrIsTerminal() || now - lastTick < 200) return true;
  lastTick = now;
  const double seconds = Seconds();
  // The carriage return rewrites the same line, and the fixed field widths let a shorter number
  // cover a longer one. The line is left without a newline; the result printers erase it.
  fprintf(stderr, "\r%9.1f MiB read, %9.1f MiB written (%5.1f%%), %6.1f MiB/s ", Mib(bytesIn), Mib(bytesOut),
          bytesIn > 0 ? 100.0 * static_cast<double>(bytesOut) / static_cast<double>(bytesIn) : 0.0,
          seconds > 0 ? Mib(bytesIn) / seconds : 0.0);
  fflush(stderr);
  return true;
}

// Appends to text instead of replacing it, and reads in binary mode so that line ends arrive
// unchanged.
bool ReadText(const char* path, std::string& text) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  // fread gives 0 both at the end and on an error; only ferror tells them apart. A folder, for
  // one, can be opened on Linux but fails at the first read.
  const bool ok = ferror(file) == 0;
  fclose(file);
  return ok;
}

// An empty password on the command line is asked for twice on the terminal.
bool AskNewPassword(std::string& password) {
  char first[128], second[128];
  // The second question is put only when the first was answered; after a failure neither buffer
  // may be compared, which is why each test below looks at ok first.
  bool ok = TerminalAsk("Password: ", first, sizeof first, false) == TerminalReply::Answered &&
            TerminalAsk("Password again: ", second, sizeof second, false) == TerminalReply::Answered;
  if (ok && strcmp(first, second) != 0) {
    fputs("quz: the passwords differ\n", stderr);
    // Two empty answers are equal and pass the comparison, so emptiness needs the test that
    // follows.
    ok = false;
  } else if (ok && first[0] == 0) {
    fputs("quz: the password is empty\n", stderr);
    ok = false;
  } else if (!ok) {
    fputs("quz: a password is needed and there is no terminal to ask on\n", stderr);
  }
  if (ok) password = first;
  // Both buffers are wiped on every outcome, so the branches above set ok and do not return early.
  SecureWipe(first, sizeof first);
  SecureWipe(second, sizeof second);
  return ok;
}

// Filled by ReadAddArguments. The options go to the packer as they are, while AddCommand resolves
// the other fields first.
struct AddArguments {
  PackOptions options;
  std::string archive;
  std::vector<InputArgument> inputs;
  std::string inputFolder;  // -C: the inputs after it are taken relative to this folder
  // Follows the last -p or -hp given: "-p -pabc" ends with the password "abc" and no question.
  bool askPassword = false;
  bool sfx = false;
  std::string module;
  std::string target;
  BrandingRequest branding;
  bool help = false;
  int threads = 0;  // -mt: 0 for one per core
};

// Takes a switch's value from the same argument or the next one.
const char* ValueOf(const char* rest, int& i, int argc, char** argv) {
  // "-v10m" yields "10m" and leaves i alone; "-v 10m" moves i onto the value, so that the caller's
  // loop does not take it for a name. Null means the command line ended without a value.
  if (rest[0] != 0) return rest;
  if (i + 1 < argc) return argv[++i];
  return nullptr;
}

// The switches of the method: -m0..-m5, -mc (PPM), -mt (threads). 1 taken, 0 not one of them, -1 refused.
int TakeMethodSwitch(const char* arg, AddArguments& a) {
  if (strncmp(arg, "-mt", 3) == 0) {
    char* end = nullptr;
    // end stays null for a plain -mt, so the check below must test arg[3] before it looks at *end.
    // The stored 0 comes only from a plain -mt; "-mt0" is refused, and so is "-mt8x", where
    // parsing stops at the x.
    const long threads = arg[3] == 0 ? 0 : strtol(arg + 3, &end, 10);
    if (arg[3] != 0 && (*end != 0 || threads < 1 || threads > kMostPackThreads)) {
      fprintf(stderr, "quz: %s: -mt wants a number of threads from 1 to %d\n", arg, kMostPackThreads);
      return -1;
    }
    a.threads = static_cast<int>(threads);
    return 1;
  }
  // The test for the terminator keeps "-m35" from passing as level 3.
  if (arg[1] == 'm' && arg[2] >= '0' && arg[2] <= '5' && arg[3] == 0) {
    a.options.level = arg[2] - '0';
    return 1;
  }
  if (strncmp(arg, "-mc", 3) != 0) return 0;
  if (ParsePpmSwitch(arg + 3, a.options.ppm)) return 1;
  fprintf(stderr,
          "quz: %s: PPM wants -mc[+|-][ORDER][:MEM], the order 2 to 16, 19, 22 ... 64 and the memory 1m to 256m\n",
          arg);
  return -1;
}

// The switches that take a value, joined or as the next argument: -z, -v, -C, -x. 1 taken, 0 not one of them,
// -1 refused.
int TakeValueSwitch(int& i, int argc, char** argv, AddArguments& a) {
  // Fetched before ValueOf, which may move i to the next argument.
  const char* arg = argv[i];
  const char letter = arg[1];
  // Only the letter is compared, since a value may be joined to it. Without the exception "-vo"
  // would be read as -v with the size "o".
  if ((letter != 'z' && letter != 'v' && letter != 'C' && letter != 'x') || strcmp(arg, "-vo") == 0) return 0;
  const char* value = ValueOf(arg + 2, i, argc, argv);
  switch (letter) {
    case 'z':
      if (value != nullptr && ReadText(value, a.options.comment)) return 1;
      fprintf(stderr, "quz: cannot read the comment file %s\n", value != nullptr ? value : "");
      return -1;
    case 'v':
      // A volumeSize of 0 means no volumes, so 0 can also stand for a refused size; "-v 0" is
      // refused with it.
      a.options.volumeSize = value != nullptr ? ParseVolumeSize(value) : 0;
      if (a.options.volumeSize != 0) return 1;
      fprintf(stderr, "quz: not a volume size: %s\n", value != nullptr ? value : "");
      return -1;
    case 'C':
      if (value == nullptr || value[0] == 0) {
        fputs("quz: -C wants a folder\n", stderr);
        return -1;
      }
      // Replaces the former folder and is not joined to it: in "-C a x -C b y", x is paired with a
      // and y with b.
      a.inputFolder = value;
      return 1;
    default:
      if (value == nullptr) return -1;
      a.options.exclusions.push_back(value);
      return 1;
  }
}

// The switches that stand alone or carry their value joined: false for an unknown one.
bool TakeFlagSwitch(const char* arg, AddArguments& a) {
  if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
    a.help = true;
  } else if (strcmp(arg, "-s") == 0) {
    a.options.solid = true;
  } else if (strcmp(arg, "-r") == 0) {
    // Folders are always packed with what is below them.
  } else if (strcmp(arg, "-y") == 0) {
    a.options.overwrite = true;
  } else if (strcmp(arg, "-u") == 0) {
    a.options.update = UpdateMode::Update;
  } else if (strcmp(arg, "-f") == 0) {
    a.options.update = UpdateMode::Freshen;
  } else if (strcmp(arg, "-vo") == 0) {
    a.options.oldVolumeNames = true;
  } else if (strncmp(arg, "-sfx", 4) == 0 && (arg[4] == 0 || arg[4] == '=')) {
    a.sfx = true;
    // "-sfx=" with nothing behind it leaves the module empty, which is the same as a plain -sfx.
    if (arg[4] == '=') a.module = arg + 5;
  } else if (strncmp(arg, "-hp", 3) == 0) {
    a.options.encryptHeaders = true;
    // Header encryption stays on when a later -p changes the password.
    a.options.password = arg + 3;
    a.askPassword = a.options.password.empty();
  } else if (arg[1] == 'p') {
    // Whatever begins with "-p" is taken as a password, so a new switch with that beginning has to
    // be tested before this branch.
    a.options.password = arg + 2;
    a.askPassword = a.options.password.empty();
  } else {
    return false;
  }
  return true;
}

// Starts at 2, behind the program and the command word. False stands for a refused switch or
// missing names, and AddCommand answers it with the usage text.
bool ReadAddArguments(int argc, char** argv, AddArguments& a) {
  bool switches = true;
  for (int i = 2; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone "-" counts as a name, and after "--" so does everything else.
    if (!switches || arg[0] != '-' || arg[1] == 0) {
      // The first name is the archive even when a -C stands before it; the folder is handed on
      // with inputs only.
      if (a.archive.empty()) {
        a.archive = arg;
      } else {
        a.inputs.emplace_back(arg, a.inputFolder);
      }
      continue;
    }
    if (strcmp(arg, "--") == 0) {
      switches = false;
      continue;
    }
    // Each group returns 0 for a switch that is not its own, 1 when taken and -1 when refused with
    // its message given. The flags come last because their password branch accepts a whole prefix.
    int taken = TakeTargetSwitch(i, argc, argv, a.target);
    if (taken == 0) taken = TakeBrandingSwitch(i, argc, argv, a.branding);
    if (taken == 0) taken = TakeMethodSwitch(arg, a);
    if (taken == 0) taken = TakeValueSwitch(i, argc, argv, a);
    if (taken == 0) taken = TakeFlagSwitch(arg, a) ? 1 : 0;
    if (taken < 0) return false;
    if (taken == 0) {
      fprintf(stderr, "quz: unknown switch %s\n", arg);
      return false;
    }
  }
  // Help needs no names, but a refused switch beside it has already returned false.
  return a.help || (!a.archive.empty() && !a.inputs.empty());
}

// After adding to an archive: what was packed, what was kept, and the archive's new size.
void PrintUpdateResult(const PackResult& result, const std::string& archive) {
  // Erases the progress line; the escape sequence is kept out of output that goes to a file or
  // pipe.
  if (StderrIsTerminal()) fputs("\r\033[K", stderr);
  fprintf(stderr, "%s added or replaced (%s), %s kept: %s, now %s\n", CountText(result.files, result.folders).c_str(),
          SizeText(result.bytesIn).c_str(), Counted(result.kept, "entry", "entries").c_str(), archive.c_str(),
          SizeText(result.bytesOut).c_str());
}

void PrintResult(const PackResult& result, const std::string& archive) {
  if (StderrIsTerminal()) fputs("\r\033[K", stderr);
  // Both divisions below are guarded: bytesIn can be 0 when only folders or empty files were
  // packed, and seconds is 0 when the tick has not moved.
  const double seconds = Seconds();
  fprintf(stderr, "%s: %s packed to %s (%.1f%%) in %.1f s, %.1f MiB/s: %s",
          CountText(result.files, result.folders).c_str(),
          SizeText(result.bytesIn).c_str(), SizeText(result.bytesOut).c_str(),
          result.bytesIn > 0 ? 100.0 * static_cast<double>(result.bytesOut) / static_cast<double>(result.bytesIn)
                             : 0.0,
          seconds, seconds > 0 ? Mib(result.bytesIn) / seconds : 0.0, archive.c_str());
  if (result.archivePaths.size() > 1) fprintf(stderr, " (%zu volumes)", result.archivePaths.size());
  fputc('\n', stderr);
}

// The module and the packed archive joined under a temporary name, renamed to output once whole; the packed
// archive is removed either way.
bool PutSelfExtractorInPlace(const std::string& output, const ModuleCopy& module, const std::string& archive) {
  const std::string temporary = VolumeOutput::TemporaryPath(output);
  // A stop that comes in during the writing counts as a failure even if the file was completed;
  // AddCommand then reports 255.
  bool done = WriteSelfExtractor(temporary, module, archive, true) && runState.stopRequest == 0;
  remove(archive.c_str());
  if (done && !VolumeOutput::PutInPlace(temporary, output)) {
    fprintf(stderr, "quz: %s could not be renamed to %s\n", temporary.c_str(), output.c_str());
    done = false;
  }
  // Also reached after a failed rename, so no temporary file stays behind under either failure.
  if (!done) remove(temporary.c_str());
  return done;
}

}  // namespace

// "100" gives 100 and "10m" gives 10485760. One unit letter may follow the digits and nothing
// after it, so "10mb" gives 0, the sign of refusal.
uint64_t ParseVolumeSize(const char* text) {
  char* end = nullptr;
  const unsigned long long value = strtoull(text, &end, 10);
  if (end == text) return 0;
  uint64_t unit = 1;
  if (*end == 'k' || *end == 'K') unit = 1024;
  if (*end == 'm' || *end == 'M') unit = 1024 * 1024;
  if (*end == 'g' || *end == 'G') unit = 1024ull * 1024 * 1024;
  if (unit != 1) ++end;
  if (*end != 0) return 0;
  return value * unit;
}

// Takes what follows "-mc": "+8:64" means every piece PPM, order 8, 64 MiB. An order or memory not
// given keeps its value in ppm. Fields are written while parsing, so after false the record may be
// half changed and must not be used.
bool ParsePpmSwitch(const char* text, PpmSettings& ppm) {
  ppm.use = PpmSettings::Use::Text;
  if (*text == '-') {
    ppm.use = PpmSettings::Use::Never;
    return text[1] == 0;
  }
  if (*text == '+') {
    ppm.use = PpmSettings::Use::Always;
    text++;
  }
  if (*text >= '0' && *text <= '9') {
    char* end = nullptr;
    const unsigned long order = strtoul(text, &end, 10);
    // The limit is tested first, so that the cast to int cannot change the number.
    if (order > 64 || !PpmEncoder::OrderFits(static_cast<int>(order))) return false;
    ppm.order = static_cast<int>(order);
    text = end;
  }
  if (*text == ':') {
    const uint64_t bytes = ParseVolumeSize(text + 1);
    const uint64_t mib = 1024 * 1024;
    // A bare number is in MiB; the model takes whole MiB.
    const uint64_t memory = bytes != 0 && text[1 + strspn(text + 1, "0123456789")] == 0 ? bytes * mib : bytes;
    // ":64" was scaled to 67108864 bytes and ":64m" is that already; both store 64. ":512k" is
    // under 1 MiB and ":1536k" is no whole number of MiB, so both are refused.
    if (memory < mib || memory > 256 * mib || memory % mib != 0) return false;
    ppm.memoryMb = static_cast<int>(memory / mib);
    // ParseVolumeSize accepts only text it has read to the end, so nothing is left to check.
    text += strlen(text);
  }
  return *text == 0;
}

int AddCommand(int argc, char** argv) {
  AddArguments a;
  if (!ReadAddArguments(argc, argv, a)) {
    fputs(kAddUsage, stderr);
    return 2;
  }
  if (a.help) {
    fputs(kAddUsage, stdout);
    return 0;
  }
  // These combinations are refused before the user is asked for a password.
  if (a.options.update != UpdateMode::None && (a.sfx || a.options.solid || a.options.volumeSize != 0)) {
    fputs("quz: -u and -f add to a single non-solid archive; -s, -v and -sfx make a new one\n", stderr);
    return 2;
  }
  if (!a.target.empty() && !a.sfx) {
    fputs("quz: --target names the system a self-extractor runs on: give it with -sfx\n", stderr);
    return 2;
  }
  if (a.branding.Any() && !a.sfx) {
    fputs("quz: --icon and --version-info are for a Windows self-extractor: give them with -sfx\n", stderr);
    return 2;
  }
  ModuleBranding branding;
  if (!LoadBranding(a.branding, branding)) return 2;
  if (a.askPassword && !AskNewPassword(a.options.password)) return 2;
  a.options.progress = ShowProgress;
  a.options.threads = ChoosePackThreads(a.threads, a.options.level, a.options.ppm);
  startTick = TickCount();
  ModuleCopy module;
  // The file the packer writes: the archive itself, or for -sfx a separate file that is removed
  // after the join.
  std::string target = a.archive;
  if (a.sfx) {
    if (a.options.volumeSize != 0) {
      fputs("quz: -sfx makes one file; for volumes make the first one a self-extractor with quz s\n", stderr);
      return 2;
    }
    const std::string found = ChooseSfxModule(a.module, a.target);
    if (found.empty() || !MakeModuleCopy(found, branding, module)) return 2;
    // The packer is given another name below and told to overwrite, so the check for an existing
    // self-extractor has to be made here, before overwrite is set.
    if (!a.options.overwrite) {
      FILE* existing = fopen(a.archive.c_str(), "rb");
      if (existing != nullptr) {
        fclose(existing);
        fprintf(stderr, "quz: %s exists; -y replaces it\n", a.archive.c_str());
        return 2;
      }
    }
    // The archive is packed beside the self-extractor, which is written under a temporary name as well.
    target = a.archive + ".quz-archive";
    a.options.overwrite = true;
    // All three may lie inside a folder being packed, as with "quz a -sfx app .", and would
    // otherwise be offered as input to their own archive.
    a.options.leaveOut.insert(a.options.leaveOut.end(),
                              {a.archive, VolumeOutput::TemporaryPath(a.archive), target});
  }
  PackResult result;
  int code = a.options.update != UpdateMode::None ? UpdateArchive(target, a.inputs, a.options, result)
                                                  : PackArchive(target, a.inputs, a.options, result);
  // The join with the module needs no password, so it is wiped as soon as packing ends.
  SecureWipe(a.options.password.data(), a.options.password.size());
  // Code 1, something left out, still gives a usable archive, so the join goes ahead and the 1 is
  // returned at the end.
  if (a.sfx && code < 2) {
    if (PutSelfExtractorInPlace(a.archive, module, target)) {
      // The packed archive is gone by now; the report has to name the self-extractor.
      result.archivePaths = {a.archive};
    } else {
      code = runState.stopRequest != 0 ? 255 : 2;
    }
  }
  if (code == 255) {
    if (StderrIsTerminal()) fputs("\n", stderr);
    fputs("quz: cancelled; the unfinished archive is removed\n", stderr);
    return code;
  }
  if (code >= 2) return code;
  if (a.options.update == UpdateMode::None) {
    PrintResult(result, result.archivePaths.empty() ? a.archive : result.archivePaths.front());
  } else if (!result.archivePaths.empty()) {
    // With no path in the result, an update ends without a summary.
    PrintUpdateResult(result, a.archive);
  }
  return code;
}
