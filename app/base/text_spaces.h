#pragma once
// White space as the program's text rules see it (the ECMAScript set for
// "\s", plus U+0085 for trimming), independent of the C library's locale.
#include <QString>
#include <QStringView>

// U+0009..U+000D, U+0020, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000, U+FEFF.
bool zelvaneIsSpace(char16_t c);
// The same set plus U+0085 (what trimming removes).
bool zelvaneIsTrimSpace(char16_t c);
QString zelvaneTrim(QStringView text);
QString zelvaneTrimLeft(QStringView text);
// Every run of white space becomes one space; both ends are trimmed.
QString zelvaneCollapseSpaces(QStringView text);
// ASCII digits and word characters ([0-9], [A-Za-z0-9_]).
inline bool zelvaneIsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool zelvaneIsAsciiWord(char16_t c)
{
    return zelvaneIsAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}
