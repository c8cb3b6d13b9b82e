#pragma once
// The method-channel transport over the engine's messenger: the
// application's QVariant values become channel values on the way out and
// come back as QVariant.
//
// QVariant -> channel value: invalid or nullptr -> null; bool; int (and the
// smaller integer types) -> 32-bit integer; unsigned int -> 32-bit, or 64-bit
// when it does not fit; long long and the other 64-bit types -> 64-bit
// integer (an unsigned value above the signed range is refused); double and
// float -> double; QString -> string; QByteArray -> byte list; QStringList
// and QVariantList -> list; QVariantMap and QVariantHash -> map with string
// keys. Any other type is refused.
//
// Channel value -> QVariant: null -> invalid QVariant; bool; 32-bit integer
// -> int; 64-bit integer -> qlonglong; double; string -> QString; byte list
// -> QByteArray; list -> QVariantList; map -> QVariantMap (keys that are not
// strings are written as text: 7 -> "7").
#include "binary_messenger.h"
#include "encodable_value.h"

#include <QVariant>
#include <stdexcept>

class UnsupportedChannelValue : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

EncodableValue zelvaneToChannelValue(const QVariant &value);
QVariant zelvaneFromChannelValue(const EncodableValue &value);

// Installs the transport used by zelvaneInvokeMethod. `messenger` must stay
// alive while the transport is installed. Replies always reach the caller
// through the event loop, never inside the sender's call.
//   success        -> the value
//   error          -> MethodChannelException{code, message, details}
//   not implemented, or nothing serves the channel
//                  -> MethodChannelException{"MISSING_PLUGIN"}
//   an argument that cannot be sent -> MethodChannelException{"BAD_ARGUMENTS"}
void zelvaneInstallMessengerTransport(BinaryMessenger *messenger);
