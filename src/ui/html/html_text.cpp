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

namespace {

// How a tag breaks the text when HTML is shown as plain text.
enum class TagBreak { None, Line, BlankLineAfter, Forced };

// Paragraphs and headings end with a blank line, list items, lists, divisions and table rows start a line, "<br>"
// always gives one; every other tag (bold, links, spans) leaves the text running on.
TagBreak BreakOfTag(const char* tag, bool* closing) {
  const char* name = tag + 1;
  *closing = *name == '/';
  if (*closing) ++name;
  char word[12];
  size_t length = 0;
  while (length + 1 < sizeof word && ((*name >= 'a' && *name <= 'z') || (*name >= 'A' && *name <= 'Z') ||
                                      (*name >= '0' && *name <= '9'))) {
    word[length++] = static_cast<char>(*name >= 'A' && *name <= 'Z' ? *name + 32 : *name);
    ++name;
  }
  word[length] = 0;
  if (strcmp(word, "br") == 0) return TagBreak::Forced;
  if (strcmp(word, "p") == 0 || strcmp(word, "blockquote") == 0) return TagBreak::BlankLineAfter;
  if (length == 2 && word[0] == 'h' && word[1] >= '1' && word[1] <= '6') return TagBreak::BlankLineAfter;
  static const char* const kLineTags[] = {"li", "ul", "ol", "div", "tr", "table", "dt", "dd", "hr"};
  for (const char* lineTag : kLineTags) {
    if (strcmp(word, lineTag) == 0) return TagBreak::Line;
  }
  return TagBreak::None;
}

// The character a common named entity stands for, or 0 for any other entity (which is dropped).
char EntityCharacter(const char* ampersand, const char* semicolon) {
  static const struct {
    const char* name;
    char character;
  } kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '}};
  const size_t length = static_cast<size_t>(semicolon - ampersand - 1);
  for (const auto& entity : kEntities) {
    if (strlen(entity.name) == length && memcmp(ampersand + 1, entity.name, length) == 0) return entity.character;
  }
  return 0;
}

// The plain text being built, in a buffer twice the input's size: a tag gives at most 4 bytes and is at least 2.
struct PlainOutput {
  char* text;
  size_t n;

  bool AtLineStart() const { return n == 0 || text[n - 1] == '\n'; }
  void DropTrailingSpace() {
    while (n > 0 && text[n - 1] == ' ') --n;
  }
  void NewLine() {
    text[n++] = '\r';
    text[n++] = '\n';
  }
  void Break(TagBreak kind, bool closing) {
    if (kind == TagBreak::None) return;
    DropTrailingSpace();
    if (kind == TagBreak::Forced) {
      NewLine();
      return;
    }
    if (n == 0) return;
    if (!AtLineStart()) NewLine();
    const bool blank = n >= 4 && memcmp(text + n - 4, "\r\n\r\n", 4) == 0;
    if (kind == TagBreak::BlankLineAfter && closing && !blank) NewLine();
  }
};

}  // namespace

char* HtmlToText(const char* text) {
  if (!IsHtml(text)) return PlainTextShown(text);
  PlainOutput out = {static_cast<char*>(malloc(2 * strlen(text) + 1)), 0};
  if (out.text == nullptr) return nullptr;
  const char* p = text;
  while (*p != 0) {
    for (; *p != 0 && *p != '<'; ++p) {
      char c = *p;
      if (c == '\r' || c == '\n') c = ' ';
      if (c == '&') {
        const char* end = EntityEnd(p);
        if (end != nullptr) {
          c = EntityCharacter(p, end);
          p = end;
          if (c == 0) continue;
        }
      }
      // A line starts with its first word.
      if (c == ' ' && ((out.n > 0 && out.text[out.n - 1] == ' ') || out.AtLineStart())) continue;
      out.text[out.n++] = c;
    }
    if (*p == 0) break;
    bool closing = false;
    const TagBreak kind = BreakOfTag(p, &closing);
    out.Break(kind, closing);
    if (StartsWithNoCase(p, "<style>")) {
      const char* end = FindNoCase(p, "</style>");
      p = end != nullptr ? end + 8 : p + strlen(p);
    } else {
      const char* end = strchr(p, '>');
      p = end != nullptr ? end + 1 : p + strlen(p);
    }
  }
  out.DropTrailingSpace();
  out.text[out.n] = 0;
  return out.text;
}
