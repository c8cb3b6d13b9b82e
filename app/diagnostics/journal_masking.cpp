#include "diagnostics/journal_masking.h"

#include "base/text_spaces.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

// Each rule is a hand-written scanner that finds the same matches as the
// regular expression written above it (leftmost match, then the search goes
// on after it), with "\s" the full Unicode set, "\d" and "\b" ASCII, and
// "case ignored" meaning ASCII letters in either case. Scanners never
// backtrack more than a few characters, so long messages mask in linear time.
namespace {

struct Match {
    qsizetype start;
    qsizetype length;
};

class Scan {
public:
    explicit Scan(const QString &text) : t(text), n(text.size()) {}

    char16_t at(qsizetype i) const { return i >= 0 && i < n ? t[i].unicode() : 0; }
    bool inside(qsizetype i) const { return i >= 0 && i < n; }
    bool isWord(qsizetype i) const { return inside(i) && zelvaneIsAsciiWord(at(i)); }
    bool boundary(qsizetype i) const { return isWord(i - 1) != isWord(i); }
    bool space(qsizetype i) const { return inside(i) && zelvaneIsSpace(at(i)); }
    bool digit(qsizetype i) const { return inside(i) && zelvaneIsAsciiDigit(at(i)); }
    bool hex(qsizetype i) const
    {
        const char16_t c = at(i);
        return inside(i) && (zelvaneIsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
    }
    bool letter(qsizetype i) const
    {
        const char16_t c = at(i);
        return inside(i) && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'));
    }
    bool quote(qsizetype i) const { return at(i) == u'"' || at(i) == u'\''; }
    // ASCII case-insensitive comparison with a lower-case literal.
    bool literal(qsizetype i, const char *lower) const
    {
        for (; *lower; ++lower, ++i) {
            if (!inside(i))
                return false;
            char16_t c = at(i);
            if (c >= u'A' && c <= u'Z')
                c = c - u'A' + u'a';
            if (c != char16_t(*lower))
                return false;
        }
        return true;
    }
    template <typename Pred> qsizetype runEnd(qsizetype i, Pred pred) const
    {
        while (inside(i) && pred(i))
            ++i;
        return i;
    }

    const QString &t;
    const qsizetype n;
};

using MatchAt = std::optional<qsizetype> (*)(const Scan &, qsizetype); // match end at a start

// "https?://[^\s<>]+", case ignored.
std::optional<qsizetype> webAddressAt(const Scan &s, qsizetype i)
{
    if (!s.literal(i, "http"))
        return std::nullopt;
    qsizetype p = i + 4;
    if (s.literal(p, "s"))
        ++p;
    if (!s.literal(p, "://"))
        return std::nullopt;
    p += 3;
    const qsizetype end = s.runEnd(p, [&](qsizetype k) { return !s.space(k) && s.at(k) != u'<' && s.at(k) != u'>'; });
    return end > p ? std::optional(end) : std::nullopt;
}

// "Bearer\s+[^\s,;]+", case ignored.
std::optional<qsizetype> bearerAt(const Scan &s, qsizetype i)
{
    if (!s.literal(i, "bearer"))
        return std::nullopt;
    const qsizetype p = s.runEnd(i + 6, [&](qsizetype k) { return s.space(k); });
    if (p == i + 6)
        return std::nullopt;
    const qsizetype end = s.runEnd(p, [&](qsizetype k) { return !s.space(k) && s.at(k) != u',' && s.at(k) != u';'; });
    return end > p ? std::optional(end) : std::nullopt;
}

// ["']?(bridge[_ ]?key|application[_ ]?key|api[_ -]?key|account[_ ]?token|
// access[_ ]?token|refresh[_ ]?token|token|password|secret)["']?\s*[:=]\s*
// ["']?[^\s"',;}]+["']?, case ignored.
std::optional<qsizetype> secretAssignmentAt(const Scan &s, qsizetype i)
{
    struct Name {
        const char *head;
        const char *separators; // optional separator before `tail`
        const char *tail;
    };
    static constexpr std::array<Name, 9> names = {{
        {"bridge", "_ ", "key"},
        {"application", "_ ", "key"},
        {"api", "_ -", "key"},
        {"account", "_ ", "token"},
        {"access", "_ ", "token"},
        {"refresh", "_ ", "token"},
        {"token", "", ""},
        {"password", "", ""},
        {"secret", "", ""},
    }};
    const qsizetype nameAt = s.quote(i) ? i + 1 : i;
    // Every name starts with one of these letters: most positions are
    // refused without trying the names one by one.
    switch (s.at(nameAt) | 0x20) {
    case u'a':
    case u'b':
    case u'p':
    case u'r':
    case u's':
    case u't':
        break;
    default:
        return std::nullopt;
    }
    for (const Name &name : names) {
        if (!s.literal(nameAt, name.head))
            continue;
        qsizetype p = nameAt + qsizetype(std::char_traits<char>::length(name.head));
        if (*name.tail) {
            const char16_t c = s.at(p);
            bool separated = false;
            for (const char *sep = name.separators; *sep; ++sep)
                separated = separated || (s.inside(p) && c == char16_t(*sep));
            if (separated && s.literal(p + 1, name.tail))
                p += 1;
            else if (!s.literal(p, name.tail))
                continue;
            p += qsizetype(std::char_traits<char>::length(name.tail));
        }
        if (s.quote(p))
            ++p;
        p = s.runEnd(p, [&](qsizetype k) { return s.space(k); });
        if (s.at(p) != u':' && s.at(p) != u'=')
            continue;
        p = s.runEnd(p + 1, [&](qsizetype k) { return s.space(k); });
        if (s.quote(p))
            ++p;
        const qsizetype end = s.runEnd(p, [&](qsizetype k) {
            const char16_t c = s.at(k);
            return !s.space(k) && c != u'"' && c != u'\'' && c != u',' && c != u';' && c != u'}';
        });
        if (end == p)
            continue;
        return s.quote(end) ? end + 1 : end;
    }
    return std::nullopt;
}

// "\b(?:\d{1,3}\.){3}\d{1,3}\b".
std::optional<qsizetype> ipv4At(const Scan &s, qsizetype i)
{
    if (!s.digit(i) || !s.boundary(i))
        return std::nullopt;
    qsizetype p = i;
    for (int group = 0; group < 4; ++group) {
        const qsizetype end = s.runEnd(p, [&](qsizetype k) { return s.digit(k) && k - p < 4; });
        if (end == p || end - p > 3)
            return std::nullopt;
        if (group < 3) {
            if (s.at(end) != u'.' || !s.inside(end))
                return std::nullopt;
            p = end + 1;
        } else {
            return s.boundary(end) ? std::optional(end) : std::nullopt;
        }
    }
    return std::nullopt;
}

// One "[0-9a-f]{1,4}:" group at p: its end, or nothing.
std::optional<qsizetype> ipv6GroupAt(const Scan &s, qsizetype p)
{
    const qsizetype end = s.runEnd(p, [&](qsizetype k) { return s.hex(k) && k - p < 5; });
    if (end == p || end - p > 4 || s.at(end) != u':' || !s.inside(end))
        return std::nullopt;
    return end + 1;
}

// "(?:[0-9a-f]{1,4}:){1,7}:[0-9a-f:]*|::[0-9a-f:]+|\b(?:[0-9a-f]{1,4}:){7}[0-9a-f]{1,4}\b",
// case ignored.
std::optional<qsizetype> ipv6At(const Scan &s, qsizetype i)
{
    auto hexOrColon = [&](qsizetype k) { return s.hex(k) || s.at(k) == u':'; };
    // Compressed form after one to seven groups. Fewer groups than the most
    // that match cannot help: the next group starts with a digit, not ":".
    qsizetype p = i;
    int groups = 0;
    while (groups < 7) {
        auto next = ipv6GroupAt(s, p);
        if (!next)
            break;
        p = *next;
        ++groups;
    }
    if (groups >= 1 && s.inside(p) && s.at(p) == u':')
        return s.runEnd(p + 1, hexOrColon);
    // Compressed form starting with "::".
    if (s.inside(i + 1) && s.at(i) == u':' && s.at(i + 1) == u':') {
        const qsizetype end = s.runEnd(i + 2, hexOrColon);
        if (end > i + 2)
            return end;
    }
    // Full form of eight groups.
    if (!s.hex(i) || !s.boundary(i))
        return std::nullopt;
    p = i;
    for (int group = 0; group < 7; ++group) {
        auto next = ipv6GroupAt(s, p);
        if (!next)
            return std::nullopt;
        p = *next;
    }
    const qsizetype end = s.runEnd(p, [&](qsizetype k) { return s.hex(k) && k - p < 5; });
    if (end == p || end - p > 4 || !s.boundary(end))
        return std::nullopt;
    return end;
}

// "-?\d{1,3}[.,]\d{4,}".
std::optional<qsizetype> coordinateAt(const Scan &s, qsizetype i)
{
    qsizetype p = s.at(i) == u'-' && s.inside(i) ? i + 1 : i;
    // Four digits are enough to know the integer part is too long.
    const qsizetype whole = s.runEnd(p, [&](qsizetype k) { return s.digit(k) && k - p < 4; });
    if (whole == p || whole - p > 3 || !s.inside(whole) || (s.at(whole) != u'.' && s.at(whole) != u','))
        return std::nullopt;
    p = whole + 1;
    const qsizetype end = s.runEnd(p, [&](qsizetype k) { return s.digit(k); });
    return end - p >= 4 ? std::optional(end) : std::nullopt;
}

// One match of one rule, as positions in the text being masked.
struct Span {
    qsizetype start;
    qsizetype end;
    int rule;
};

void collectEach(const Scan &s, MatchAt matchAt, int rule, std::vector<Span> &spans)
{
    qsizetype i = 0;
    while (i < s.n) {
        auto end = matchAt(s, i);
        if (!end) {
            ++i;
            continue;
        }
        spans.push_back({i, *end, rule});
        i = *end;
    }
}

// "[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}", case ignored.
void collectEmails(const Scan &s, int rule, std::vector<Span> &spans)
{
    auto local = [&](qsizetype k) {
        const char16_t c = s.at(k);
        return s.letter(k) || s.digit(k) || c == u'.' || c == u'_' || c == u'%' || c == u'+' || c == u'-';
    };
    auto domain = [&](qsizetype k) { return s.letter(k) || s.digit(k) || s.at(k) == u'.' || s.at(k) == u'-'; };
    qsizetype i = 0;
    while (i < s.n) {
        if (!local(i)) {
            ++i;
            continue;
        }
        // Every start inside one run of local characters reaches the same
        // "@" and the same domain: they all match or none does, and the
        // leftmost start wins.
        const qsizetype at = s.runEnd(i, local);
        qsizetype matchEnd = -1;
        if (s.inside(at) && s.at(at) == u'@') {
            const qsizetype from = at + 1;
            const qsizetype end = s.runEnd(from, domain);
            // The domain gives back characters until a "." followed by two
            // letters or more is found, from the right.
            for (qsizetype dot = end - 1; dot > from && matchEnd < 0; --dot) {
                if (s.at(dot) != u'.')
                    continue;
                const qsizetype tld = s.runEnd(dot + 1, [&](qsizetype k) { return s.letter(k); });
                if (tld - (dot + 1) >= 2)
                    matchEnd = tld;
            }
        }
        if (matchEnd < 0) {
            i = at;
            continue;
        }
        spans.push_back({i, matchEnd, rule});
        i = matchEnd;
    }
}

// "\b[A-Za-z0-9_\-]{32,}\b".
void collectLongIdentifiers(const Scan &s, int rule, std::vector<Span> &spans)
{
    auto idChar = [&](qsizetype k) { return s.isWord(k) || (s.inside(k) && s.at(k) == u'-'); };
    qsizetype i = 0;
    while (i < s.n) {
        if (!idChar(i) || !s.boundary(i)) {
            ++i;
            continue;
        }
        const qsizetype end = s.runEnd(i, idChar);
        qsizetype matchEnd = -1;
        for (qsizetype k = end; k - i >= 32; --k) {
            if (s.boundary(k)) {
                matchEnd = k;
                break;
            }
        }
        if (matchEnd < 0) {
            // Later starts in the same run have fewer ends to choose from.
            i = end;
            continue;
        }
        spans.push_back({i, matchEnd, rule});
        i = matchEnd;
    }
}

// Rules in priority order. Keys and tokens come before addresses, e-mails
// and coordinates: every rule looks at the whole text, and where matches of
// several rules overlap, their union is masked with the text of the first
// rule among them. No rule can so take the edge of a key and leave the rest
// too short for the identifier rule.
enum Rule { WebAddress, BearerCredential, SecretAssignment, LongIdentifier, Ipv4, Ipv6, Email, Coordinate, RuleCount };

QString replacementFor(int rule)
{
    switch (rule) {
    case WebAddress:
        return QStringLiteral("[adresse masquée]");
    case BearerCredential:
        return QStringLiteral("Bearer [masqué]");
    case SecretAssignment:
        return QStringLiteral("[secret masqué]");
    case LongIdentifier:
        return QStringLiteral("[identifiant masqué]");
    case Ipv4:
    case Ipv6:
        return QStringLiteral("[IP masquée]");
    case Email:
        return QStringLiteral("[compte masqué]");
    default:
        return QStringLiteral("[position masquée]");
    }
}

QString maskOnce(const QString &text)
{
    const Scan s(text);
    std::vector<Span> spans;
    collectEach(s, webAddressAt, WebAddress, spans);
    collectEach(s, bearerAt, BearerCredential, spans);
    collectEach(s, secretAssignmentAt, SecretAssignment, spans);
    collectLongIdentifiers(s, LongIdentifier, spans);
    collectEach(s, ipv4At, Ipv4, spans);
    collectEach(s, ipv6At, Ipv6, spans);
    collectEmails(s, Email, spans);
    collectEach(s, coordinateAt, Coordinate, spans);
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) {
        return a.start != b.start ? a.start < b.start : a.rule < b.rule;
    });
    QString out;
    qsizetype copied = 0;
    for (size_t k = 0; k < spans.size();) {
        const qsizetype start = spans[k].start;
        qsizetype end = spans[k].end;
        int rule = spans[k].rule;
        for (++k; k < spans.size() && spans[k].start < end; ++k) {
            end = std::max(end, spans[k].end);
            rule = std::min(rule, spans[k].rule);
        }
        out += QStringView(text).mid(copied, start - copied);
        out += replacementFor(rule);
        copied = end;
    }
    out += QStringView(text).mid(copied);
    return out;
}

// A mask can make a match where there was none: "a@b.cd1.2.3.4" shows the
// address only once the e-mail before it is masked ("]" is a word boundary,
// "d" is not). Masking again until nothing changes settles every such case
// in a pass or two: a new match always takes text that was never masked,
// and masks end on a boundary. The bound only guards against a mistake.
constexpr int kMaxMaskingPasses = 8;

} // namespace

QString hueSanitizeJournalMessage(const QString &message)
{
    QString text = maskOnce(message);
    for (int pass = 1; pass < kMaxMaskingPasses; ++pass) {
        QString again = maskOnce(text);
        if (again == text)
            break;
        text = std::move(again);
    }
    return text;
}
