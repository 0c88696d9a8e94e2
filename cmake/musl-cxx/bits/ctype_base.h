// The character classes of std::ctype as plain bits: the glibc-configured header takes them from glibc's
// <ctype.h> table, which musl has not. The module never uses the ctype facet; <memory> merely declares it.
#ifndef QUZ_MUSL_CTYPE_BASE_H
#define QUZ_MUSL_CTYPE_BASE_H
namespace std {
struct ctype_base {
  typedef const int* __to_type;
  typedef unsigned short mask;
  static const mask upper = 1 << 0;
  static const mask lower = 1 << 1;
  static const mask alpha = 1 << 2;
  static const mask digit = 1 << 3;
  static const mask xdigit = 1 << 4;
  static const mask space = 1 << 5;
  static const mask print = 1 << 6;
  static const mask cntrl = 1 << 7;
  static const mask punct = 1 << 8;
  static const mask blank = 1 << 9;
  static const mask graph = alpha | digit | punct;
  static const mask alnum = alpha | digit;
};
}  // namespace std
#endif
