/*
 * Carries one method call to the host's messenger and back. The arguments turn from QVariant into
 * channel values, are encoded and sent, and the calling coroutine then suspends until a queued
 * event resumes it to decode the reply. PendingReply is the state that the messenger's callback
 * and the coroutine share. Encoding failures, undecodable replies and errors from the host reach
 * the caller as MethodChannelException. The two value conversions recurse into lists and maps.
 */
#include "base/method_channel_transport.h"

#include "base/method_channel.h"
#include "standard_codec.h"

#include <QCoreApplication>
#include <QPointer>
#include <coroutine>
#include <limits>
#include <memory>

namespace {

std::string toUtf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString fromUtf8(const std::string &text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

template <typename Map> EncodableValue mapToChannel(const Map &map)
{
    EncodableMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.Set(toUtf8(it.key()), zelvaneToChannelValue(it.value()));
    return EncodableValue(std::move(out));
}

// A reply travelling back to a waiting call. The reply is handed over
// through the event loop so that the caller never resumes inside the host's
// handler.
struct PendingReply {
    // Set in the queued event, not in the callback itself, so await_ready skips suspending only
    // once the reply has passed through the event loop.
    bool arrived = false;
    EncodableBytes bytes;
    std::coroutine_handle<> waiter;
};

struct ReplyAwaiter {
    std::shared_ptr<PendingReply> state;
    bool await_ready() const noexcept { return state->arrived; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
    void await_resume() const noexcept {}
};

// The parameters are taken by value because the coroutine frame must own them: channel and method
// are read again after the suspension, when the caller's references may be gone.
QCoro::Task<QVariant> sendCall(BinaryMessenger *messenger, QString channel, QString method, QVariant arguments)
{
    EncodableBytes message;
    try {
        message = StandardMethodCodec::EncodeMethodCall(MethodCall{toUtf8(method), zelvaneToChannelValue(arguments)});
    } catch (const std::exception &error) {
        throw MethodChannelException(QStringLiteral("BAD_ARGUMENTS"), QString::fromUtf8(error.what()));
    }
    auto state = std::make_shared<PendingReply>();
    // The callback holds its own share of the state, so the bytes have a place to land however
    // long the host takes to answer.
    messenger->Send(toUtf8(channel), message.data(), message.size(), [state](const uint8_t *data, size_t size) {
        // Copied at once, because the data points to memory this code does not own and decoding
        // happens in a later event.
        state->bytes.assign(data, data + size);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state] {
                state->arrived = true;
                // The handle is cleared before resuming, so a repeated reply finds nothing to
                // resume. With no waiter yet, the arrived flag alone lets the later co_await go
                // straight on.
                if (auto waiter = std::exchange(state->waiter, nullptr))
                    waiter.resume();
            },
            Qt::QueuedConnection);
    });
    // Named, not a braced temporary: GCC 12 destroys a temporary awaiter
    // twice, which would release the reply state while it is still read.
    ReplyAwaiter waiter{state};
    co_await waiter;

    MethodReply reply;
    try {
        reply = StandardMethodCodec::DecodeEnvelope(state->bytes);
    } catch (const CodecError &error) {
        throw MethodChannelException(QStringLiteral("BAD_REPLY"), QString::fromUtf8(error.what()));
    }
    switch (reply.kind) {
    case MethodReply::Kind::Success:
        co_return zelvaneFromChannelValue(reply.value);
    case MethodReply::Kind::Error:
        throw MethodChannelException(fromUtf8(reply.errorCode), fromUtf8(reply.errorMessage),
                                     zelvaneFromChannelValue(reply.errorDetails));
    // Leaves the switch for the throw below, which gives the same code and text as when no
    // transport is installed.
    case MethodReply::Kind::NotImplemented:
        break;
    }
    throw MethodChannelException(QStringLiteral("MISSING_PLUGIN"),
                                 QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel));
}

} // namespace

// One element that cannot be sent, however deep in a list or map, throws out of the whole
// conversion, so no partial value is returned. The type is not always kept on a round trip: a
// QStringList comes back as a QVariantList and a float as a double.
EncodableValue zelvaneToChannelValue(const QVariant &value)
{
    if (!value.isValid())
        return EncodableValue();
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return EncodableValue();
    case QMetaType::Bool:
        return EncodableValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return EncodableValue(int32_t(value.toInt()));
    case QMetaType::UInt: {
        const uint number = value.toUInt();
        // 2147483647 still goes out as 32-bit; 2147483648 would turn negative there and goes out
        // as 64-bit.
        if (number <= uint(std::numeric_limits<int32_t>::max()))
            return EncodableValue(int32_t(number));
        return EncodableValue(int64_t(number));
    }
    case QMetaType::LongLong:
    case QMetaType::Long:
        return EncodableValue(int64_t(value.toLongLong()));
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong number = value.toULongLong();
        // 9223372036854775807 is the largest value that passes; one more would turn negative in
        // the cast below.
        if (number > qulonglong(std::numeric_limits<int64_t>::max()))
            throw UnsupportedChannelValue("unsigned integer too large for a channel value");
        return EncodableValue(int64_t(number));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return EncodableValue(value.toDouble());
    case QMetaType::QString:
        return EncodableValue(toUtf8(value.toString()));
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return EncodableValue(EncodableBytes(bytes.begin(), bytes.end()));
    }
    case QMetaType::QStringList: {
        EncodableList list;
        for (const QString &item : value.toStringList())
            list.emplace_back(toUtf8(item));
        return EncodableValue(std::move(list));
    }
    case QMetaType::QVariantList: {
        EncodableList list;
        for (const QVariant &item : value.toList())
            list.push_back(zelvaneToChannelValue(item));
        return EncodableValue(std::move(list));
    }
    case QMetaType::QVariantMap:
        return mapToChannel(value.toMap());
    case QMetaType::QVariantHash:
        return mapToChannel(value.toHash());
    default:
        throw UnsupportedChannelValue(std::string("cannot send a value of type ") + value.typeName());
    }
}

QVariant zelvaneFromChannelValue(const EncodableValue &value)
{
    return std::visit(
        [](const auto &v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return QVariant();
            } else if constexpr (std::is_same_v<T, bool>) {
                return QVariant(v);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                return QVariant(int(v));
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return QVariant(qlonglong(v));
            } else if constexpr (std::is_same_v<T, double>) {
                return QVariant(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return QVariant(fromUtf8(v));
            } else if constexpr (std::is_same_v<T, EncodableBytes>) {
                return QVariant(QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size())));
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                QVariantList list;
                list.reserve(qsizetype(v.size()));
                for (const EncodableValue &item : v)
                    list.append(zelvaneFromChannelValue(item));
                return QVariant(list);
            } else {
                // The remaining alternative is the map. QVariantMap sorts by key, so the order of
                // the channel map is not kept.
                QVariantMap map;
                for (const auto &[key, item] : v) {
                    // Two keys can end up with the same name: integer 7 and string "7" both give
                    // "7", and the later insert replaces the earlier.
                    const QString name = key.template Is<std::string>()
                                             ? fromUtf8(key.template Get<std::string>())
                                             : zelvaneFromChannelValue(key).toString();
                    map.insert(name, zelvaneFromChannelValue(item));
                }
                return QVariant(map);
            }
        },
        static_cast<const EncodableVariant &>(value));
}

// The lambda keeps only the raw pointer and takes no ownership. Installing again replaces the
// former transport; calls already sent go on waiting for their replies.
void zelvaneInstallMessengerTransport(BinaryMessenger *messenger)
{
    zelvaneSetMethodChannelTransport([messenger](const QString &channel, const QString &method,
                                                 const QVariant &arguments) {
        return sendCall(messenger, channel, method, arguments);
    });
}
