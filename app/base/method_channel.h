#pragma once
// The application's side of the named method channels to the native host.
// The host installs a transport when it embeds the application; until then
// (and for a channel nobody serves) every call fails with
// MethodChannelException{code "MISSING_PLUGIN"}.
#include "base/errors.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <exception>
#include <functional>

class MethodChannelException : public ZelvaneError {
public:
    MethodChannelException(QString code, QString message, QVariant details = {})
        : ZelvaneError(code), m_message(std::move(message)), m_details(std::move(details)),
          m_what((this->code() + QStringLiteral(": ") + m_message).toUtf8())
    {
    }
    const QString &message() const { return m_message; }
    const QVariant &details() const { return m_details; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QVariant m_details;
    QByteArray m_what;
};

using MethodChannelTransport =
    std::function<QCoro::Task<QVariant>(const QString &channel, const QString &method, const QVariant &arguments)>;

void zelvaneSetMethodChannelTransport(MethodChannelTransport transport);

// Invokes `method` on `channel`; returns the success value or throws
// MethodChannelException.
QCoro::Task<QVariant> zelvaneInvokeMethod(const QString &channel, const QString &method, const QVariant &arguments = {});
