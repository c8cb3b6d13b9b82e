/*
 * Answers "openUrl" calls on the plug-in's channel by checking the address and handing it to an
 * opener function. Registration builds the plug-in with the caller's opener, or the platform's
 * when none is given, and passes its ownership to the registrar. Each call then goes through the
 * handler set in the constructor: method name, argument type, address check, opener, reply. The
 * address check keeps no state.
 */
#include "url_opener_plugin.h"

#include "method_channel.h"
#include "standard_codec.h"

#include <cctype>

namespace {

bool StartsWithNoCase(const std::string &text, const char *prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}

class UrlOpenerPlugin : public Plugin {
public:
    UrlOpenerPlugin(BinaryMessenger *messenger, UrlOpenerFunction opener)
        : m_channel(messenger, kUrlOpenerChannelName), m_opener(std::move(opener))
    {
        // The handler captures `this` and is set in the constructor body, when m_opener already
        // holds the function it will call.
        m_channel.SetMethodCallHandler([this](const MethodCall &call, std::unique_ptr<MethodResult> result) {
            if (call.method != "openUrl") {
                result->NotImplemented();
                return;
            }
            const std::string *url = call.arguments.GetIf<std::string>();
            // A missing or non-string argument gets the same error as a refused address.
            if (!url || !IsOpenableWebAddress(*url)) {
                result->Error("UNSUPPORTED_URL", "Only http and https addresses are opened");
                return;
            }
            result->Success(EncodableValue(m_opener(*url)));
        });
    }

private:
    MethodChannel m_channel;
    UrlOpenerFunction m_opener;
};

} // namespace

bool IsOpenableWebAddress(const std::string &url)
{
    if (url.empty() || url.size() > 2048 || !IsValidUtf8(url.data(), url.size()))
        return false;
    size_t authorityStart;
    if (StartsWithNoCase(url, "http://"))
        authorityStart = 7;
    else if (StartsWithNoCase(url, "https://"))
        authorityStart = 8;
    else
        return false;
    // Read as unsigned char: a signed char would make the UTF-8 bytes from 0x80 up negative, and
    // `c <= 0x20` would then refuse every non-ASCII address.
    for (unsigned char c : url) {
        // Characters that a well-formed address never carries unencoded and
        // that could change how the opener reads it.
        if (c <= 0x20 || c == 0x7F)
            return false;
        switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return false;
        default:
            break;
        }
    }
    // The authority ends at the first '/', '?' or '#', or at the end of the text. An '@' after
    // that point belongs to the path or query and is allowed.
    const size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    const std::string authority =
        url.substr(authorityStart, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - authorityStart);
    // A user name in front of the host ("https://bank.example@elsewhere")
    // only serves to mislead.
    if (authority.find('@') != std::string::npos)
        return false;
    if (authority.empty())
        return false;
    // The host is what stands before an optional ":port" ("[v6]:port" keeps
    // its brackets).
    const size_t colon = authority.rfind(':');
    // "host:8080" has its last colon at 4, which leaves "host". "[::1]" ends in ']', so its colons
    // are not taken for a port and it stays whole. ":80" leaves an empty host and is refused.
    const bool hasPort = colon != std::string::npos && authority.back() != ']';
    const std::string host = hasPort ? authority.substr(0, colon) : authority;
    return !host.empty();
}

void UrlOpenerPluginRegisterWithRegistrar(PluginRegistrar *registrar, UrlOpenerFunction opener)
{
    if (!registrar)
        return;
    // An empty std::function would throw when called, so it is replaced before the plug-in is
    // built.
    if (!opener)
        opener = &OpenUrlWithPlatform;
    registrar->AddPlugin(std::make_unique<UrlOpenerPlugin>(registrar->messenger(), std::move(opener)));
}
