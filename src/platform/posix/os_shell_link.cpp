// Shortcuts on POSIX are XDG desktop entries.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/charset.h"
#include "platform/paths.h"
#include "platform/posix/native_path.h"
#include "platform/shell_link.h"

namespace {

// A string value of a desktop entry: a backslash is doubled, and line breaks (which would end the entry) and tabs
// are written as escapes.
void PutValue(FILE* out, const char* text) {
  for (const char* p = text; *p != 0; ++p) {
    switch (*p) {
      case '\\': fputs("\\\\", out); break;
      case '\n': fputs("\\n", out); break;
      case '\r': fputs("\\r", out); break;
      case '\t': fputs("\\t", out); break;
      default: fputc(*p, out); break;
    }
  }
}

// A key that the entry leaves out when its value is empty.
void PutOptionalKey(FILE* out, const char* key, const char* value) {
  if (value[0] == 0) return;
  fprintf(out, "%s=", key);
  PutValue(out, value);
  fputc('\n', out);
}

// The program in the Exec key, quoted so that any name is one argument: inside double quotes ", `, $ and \ are
// escaped with a backslash, and the value's own escaping doubles each backslash again; a line break is written
// as the value's escape, which the quotes keep inside the name.
void PutExecProgram(FILE* out, const char* program) {
  fputc('"', out);
  for (const char* p = program; *p != 0; ++p) {
    if (*p == '\n' || *p == '\r' || *p == '\t') {
      fputs(*p == '\n' ? "\\n" : *p == '\r' ? "\\r" : "\\t", out);
    } else if (*p == '"' || *p == '`' || *p == '$') {
      fputs("\\\\", out);
      fputc(*p, out);
    } else if (*p == '\\') {
      fputs("\\\\\\\\", out);
    } else if (*p == '%') {
      fputs("%%", out);
    } else {
      fputc(*p, out);
    }
  }
  fputc('"', out);
}

// The arguments in the Exec key, the script's own text: a "%" is doubled so that it is no field code. A line
// break cannot stand there outside quotes, so arguments that hold one are refused (see WriteShellLink).
void PutExecArguments(FILE* out, const char* arguments) {
  for (const char* p = arguments; *p != 0; ++p) {
    if (*p == '%') {
      fputs("%%", out);
    } else if (*p == '\\') {
      fputs("\\\\", out);
    } else {
      fputc(*p, out);
    }
  }
}

// A file URL of the path: bytes outside the unreserved set and "/" are percent-encoded.
void PutFileUrl(FILE* out, const char* path) {
  fputs("file://", out);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p != 0; ++p) {
    const bool plain = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
                       strchr("-._~/", *p) != nullptr;
    if (plain) {
      fputc(*p, out);
    } else {
      fprintf(out, "%%%02X", *p);
    }
  }
}

}  // namespace

const char* ShellLinkExtension() { return "desktop"; }

bool WriteShellLink(const ShellLink& link) {
  char path[kNativePathSize];
  if (!NativePath(link.file, path, false)) return false;
  if (strpbrk(link.arguments, "\r\n") != nullptr) return false;
  char title[kPathSize];
  CopyBounded(title, NamePartOf(link.file), sizeof title);
  char* extension = ExtensionOf(title);
  if (extension != nullptr) *extension = 0;

  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0755);
  if (fd < 0) return false;
  FILE* out = fdopen(fd, "w");
  if (out == nullptr) {
    close(fd);
    return false;
  }
  // A document (a file with an extension that is not executable and gets no arguments) is opened like a link to
  // it, with the program the desktop chooses for it. A program may still lack its execute bit when the
  // shortcut is made, since a Setup program that sets it runs afterwards.
  const bool document =
      link.arguments[0] == 0 && ExtensionOf(link.target) != nullptr && access(link.target, X_OK) != 0;
  fprintf(out, "[Desktop Entry]\nType=%s\nName=", document ? "Link" : "Application");
  PutValue(out, title);
  if (document) {
    fputs("\nURL=", out);
    PutFileUrl(out, link.target);
  } else {
    fputs("\nExec=", out);
    PutExecProgram(out, link.target);
    if (link.arguments[0] != 0) {
      fputc(' ', out);
      PutExecArguments(out, link.arguments);
    }
  }
  fputc('\n', out);
  PutOptionalKey(out, "Comment", link.description);
  PutOptionalKey(out, "Icon", link.icon);
  PutOptionalKey(out, "Path", link.workingDirectory);
  fputs("Terminal=false\n", out);
  bool ok = fflush(out) == 0 && ferror(out) == 0;
  ok = fclose(out) == 0 && ok;
  return ok;
}

void NotifyFolderChanged(const char*) {}
