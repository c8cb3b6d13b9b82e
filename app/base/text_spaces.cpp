/*
 * Classifies UTF-16 code units as white space and builds trimming and collapsing on that one test.
 * Trimming also removes U+0085, which collapsing treats as an ordinary character until its final
 * trim.
 */
#include "base/text_spaces.h"

bool zelvaneIsSpace(char16_t c)
{
    if (c >= 0x09 && c <= 0x0D)
        return true;
    switch (c) {
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool zelvaneIsTrimSpace(char16_t c) { return c == 0x85 || zelvaneIsSpace(c); }

QString zelvaneTrim(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && zelvaneIsTrimSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && zelvaneIsTrimSpace(text[end - 1].unicode()))
        --end;
    // For text made only of white space, begin has reached end, and the result is empty.
    return text.mid(begin, end - begin).toString();
}

QString zelvaneTrimLeft(QStringView text)
{
    qsizetype begin = 0;
    while (begin < text.size() && zelvaneIsTrimSpace(text[begin].unicode()))
        ++begin;
    return text.mid(begin).toString();
}

QString zelvaneCollapseSpaces(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool inSpace = false;
    for (QChar c : text) {
        if (zelvaneIsSpace(c.unicode())) {
            inSpace = true;
            continue;
        }
        // The space is written late, once a further character arrives and something precedes it:
        // two spaces, "a", a tab, "b" give "a b".
        if (inSpace && !out.isEmpty())
            out += QLatin1Char(' ');
        inSpace = false;
        out += c;
    }
    // A run of U+0085 alone is not "\s" but is trimmed at the ends.
    return zelvaneTrim(out);
}
