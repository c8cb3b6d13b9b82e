/*
 * Converts notification entries to and from JSON and keeps lists of them newest first. Encoding
 * turns each entry into an object and dumps the array as one compact text. Decoding goes the other
 * way: it parses the text, skips the elements that fromJson refuses and sorts the rest. Members
 * are read through member and textOf, so a value of an unexpected JSON type becomes text rather
 * than an error.
 */
#include "diagnostics/notification_item.h"

#include "base/text_spaces.h"
#include "base/json_depth.h"

#include <algorithm>
#include <cmath>

using ordered_json = nlohmann::ordered_json;

namespace {

QString fromStd(const std::string &text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The text a JSON value reads as when a text is expected: strings as they
// are, numbers and booleans in their usual writing, lists and objects as
// "[a, b]" and "{key: value}".
QString textOf(const ordered_json &value)
{
    switch (value.type()) {
    case ordered_json::value_t::string:
        return fromStd(value.get_ref<const std::string &>());
    case ordered_json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned:
        return fromStd(value.dump());
    case ordered_json::value_t::number_float: {
        const double d = value.get<double>();
        // Whole values below 1e21 are written out in full with one decimal: 1e20 gives
        // "100000000000000000000.0", where dump would give "1e+20".
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 1e21)
            return QString::number(d, 'f', 0) + QStringLiteral(".0");
        return fromStd(value.dump());
    }
    case ordered_json::value_t::array: {
        QStringList parts;
        for (const auto &item : value)
            parts.append(textOf(item));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case ordered_json::value_t::object: {
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it)
            parts.append(fromStd(it.key()) + QStringLiteral(": ") + textOf(it.value()));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    // A null inside a list or object ends here, so [1, null] reads as "[1, null]"; a null member
    // is stopped earlier, in member.
    default:
        return QStringLiteral("null");
    }
}

std::optional<QString> member(const ordered_json &object, const char *key)
{
    auto it = object.find(key);
    // An explicit null counts as a missing member, so that the defaults in fromJson apply to both.
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return textOf(*it);
}

} // namespace

ordered_json HueNotificationItem::toJson() const
{
    ordered_json out = ordered_json::object();
    if (id)
        out["id"] = id->toStdString();
    out["message"] = message.toStdString();
    out["level"] = level.toStdString();
    out["date"] = date.toIso().toStdString();
    return out;
}

std::optional<HueNotificationItem> HueNotificationItem::fromJson(const ordered_json &value)
{
    if (!value.is_object())
        return std::nullopt;
    HueNotificationItem item;
    item.message = member(value, "message").value_or(QString());
    // Trimming serves the test only: the message keeps its surrounding spaces.
    if (zelvaneTrim(item.message).isEmpty())
        return std::nullopt;
    item.id = member(value, "id");
    item.level = member(value, "level").value_or(QStringLiteral("info"));
    std::optional<ZelvaneDateTime> date;
    if (auto text = member(value, "date"))
        date = ZelvaneDateTime::parseIso(*text);
    // An entry without a readable date counts as created at the moment of decoding, so it sorts
    // ahead of entries dated in the past.
    item.date = date.value_or(ZelvaneDateTime::nowLocal());
    return item;
}

void hueSortNewestFirst(QList<HueNotificationItem> &entries)
{
    // Stability matters to encodeHueNotifications, which keeps the first of several repeats: among
    // equal times, the one listed first survives.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HueNotificationItem &a, const HueNotificationItem &b) { return a.date.micros > b.date.micros; });
}

QString hueEncodeNotificationArray(const QList<HueNotificationItem> &entries)
{
    ordered_json array = ordered_json::array();
    for (const auto &entry : entries)
        array.push_back(entry.toJson());
    // With the replace handler, invalid UTF-8 becomes a replacement character instead of making
    // dump throw.
    return fromStd(array.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

QList<HueNotificationItem> hueDecodeNotificationArray(const std::optional<QString> &text)
{
    QList<HueNotificationItem> entries;
    if (!text || text->isEmpty())
        return entries;
    try {
        const auto doc = zelvaneDecodeJson(text->toUtf8());
        if (!doc || !doc->is_array())
            return entries;
        for (const auto &element : *doc)
            if (auto item = HueNotificationItem::fromJson(element))
                entries.append(std::move(*item));
    } catch (const ordered_json::exception &) {
        // An exception also discards the entries decoded so far, whereas a refused element costs
        // only itself.
        return {};
    }
    hueSortNewestFirst(entries);
    return entries;
}
