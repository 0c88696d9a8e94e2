#include "ui/html/html_text.h"

#include <stdlib.h>
#include <string.h>

#include "platform/charset.h"

namespace {

constexpr char kDefaultStyle[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
constexpr char kLineBreak[] = "<br>";
constexpr char kKeptSpace[] = "&nbsp;";
constexpr int kEntityReach = 20;

// The input at p starts with the word, ignoring case, without looking past its end.
bool StartsWithNoCase(const char* p, const char* word) {
  const size_t length = strlen(word);
  return strnlen(p, length) == length && CompareNoCaseN(p, word, length) == 0;
}

// The first place at or after p where the word starts, ignoring case; null when there is none.
const char* FindNoCase(const char* p, const char* word) {
  for (; *p != 0; ++p) {
    if (StartsWithNoCase(p, word)) return p;
  }
  return nullptr;
}

// An "&" that starts an entity: a ";" follows within the next 20 bytes.
const char* EntityEnd(const char* ampersand) {
  for (int i = 1; i <= kEntityReach && ampersand[i] != 0; ++i) {
    if (ampersand[i] == ';') return ampersand + i;
  }
  return nullptr;
}

// Elements that texts written for the start dialog use. "br" is left out on purpose: it is what joins the lines
// of several Text commands, and is read as a line break in plain text too.
constexpr const char* kElementNames[] = {
    "a",     "abbr",   "address", "b",    "big",   "blockquote", "body", "center", "code", "dd",    "del",
    "div",   "dl",     "dt",      "em",   "font",  "h1",         "h2",   "h3",     "h4",   "h5",    "h6",
    "head",  "hr",     "html",    "i",    "img",   "ins",        "kbd",  "li",     "meta", "ol",    "p",
    "pre",   "s",      "small",   "span", "strike", "strong",    "style", "sub",   "sup",  "table", "tbody",
    "td",    "tfoot",  "th",      "thead", "title", "tr",        "tt",   "u",      "ul",   "var",
};

// A tag of an element HTML has, opening or closing, at p ("<b>", "</p>", "<font color=red>"); any other
// "<...>" (an address in angle brackets, "<Enter>") is plain text.
bool IsElementTag(const char* p) {
  const char* name = p[1] == '/' ? p + 2 : p + 1;
  for (const char* element : kElementNames) {
    const size_t length = strlen(element);
    if (!StartsWithNoCase(name, element)) continue;
    const char after = name[length];
    if (after == '>' || after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '/') return true;
  }
  return false;
}

// Plain text as it is, every byte kept; only the "<br>" that joins the lines of several Text commands becomes
// a line break.
char* PlainTextShown(const char* text) {
  char* out = static_cast<char*>(malloc(strlen(text) + 1));
  if (out == nullptr) return nullptr;
  size_t n = 0;
  for (const char* p = text; *p != 0;) {
    if (StartsWithNoCase(p, "<br>")) {
      memcpy(out + n, "\r\n", 2);
      n += 2;
      p += 4;
      continue;
    }
    out[n++] = *p++;
  }
  out[n] = 0;
  return out;
}

}  // namespace

bool IsHtml(const char* text) {
  for (const char* p = strchr(text, '<'); p != nullptr; p = strchr(p + 1, '<')) {
    if (IsElementTag(p)) return true;
  }
  return false;
}

void TextToHtml(char* text, size_t capacity) {
  const size_t length = strlen(text);
  char* out = static_cast<char*>(malloc(HtmlBufferSize(length)));
  if (out == nullptr) return;
  size_t n = 0;
  auto put = [&](const char* piece, size_t pieceLength) {
    memcpy(out + n, piece, pieceLength);
    n += pieceLength;
  };
  put(kDefaultStyle, sizeof kDefaultStyle - 1);
  for (size_t i = 0; i < length;) {
    if (i + 4 <= length && memcmp(text + i, "\r\n\r\n", 4) == 0) {
      i += 4;
      put(kLineBreak, sizeof kLineBreak - 1);
      while (i + 2 <= length && text[i] == '\r' && text[i + 1] == '\n') {
        put(kLineBreak, sizeof kLineBreak - 1);
        i += 2;
      }
      continue;
    }
    if (text[i] == ' ' && i > 0 && text[i - 1] == ' ') {
      put(kKeptSpace, sizeof kKeptSpace - 1);
    } else {
      out[n++] = text[i];
    }
    ++i;
  }
  out[n] = 0;
  CopyBounded(text, out, capacity);
  free(out);
}

char* HtmlToText(const char* text) {
  if (!IsHtml(text)) return PlainTextShown(text);
  char* out = static_cast<char*>(malloc(strlen(text) + 1));
  if (out == nullptr) return nullptr;
  size_t n = 0;
  const char* p = text;
  while (*p != 0) {
    for (; *p != 0 && *p != '<'; ++p) {
      const char c = *p;
      if (c == '\r' || c == '\n') {
        if (n == 0 || out[n - 1] != ' ') out[n++] = ' ';
        continue;
      }
      if (c == '&') {
        const char* end = EntityEnd(p);
        if (end != nullptr) {
          p = end;
          continue;
        }
      }
      if (c == ' ' && n > 0 && out[n - 1] == ' ') continue;
      out[n++] = c;
    }
    if (*p == 0) break;
    // The output never outgrows the input: "</p>" gives 4 bytes for its 4, "<br>" 2 for 4.
    if (StartsWithNoCase(p, "</p>")) {
      memcpy(out + n, "\r\n\r\n", 4);
      n += 4;
    } else if (StartsWithNoCase(p, "<br>")) {
      memcpy(out + n, "\r\n", 2);
      n += 2;
    }
    if (StartsWithNoCase(p, "<style>")) {
      const char* end = FindNoCase(p, "</style>");
      p = end != nullptr ? end + 8 : p + strlen(p);
    } else {
      const char* end = strchr(p, '>');
      p = end != nullptr ? end + 1 : p + strlen(p);
    }
  }
  out[n] = 0;
  return out;
}
