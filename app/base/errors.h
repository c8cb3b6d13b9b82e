#pragma once
// The program's two kinds of failure; every exception class of the program
// derives from one of them.
//
// - ZelvaneUserError: its message is the complete French text the user may
//   see (never a key, a token or a key-bearing URL).
// - ZelvaneError: a failure meant for the program's own handling, carrying a
//   short code.
#include <QByteArray>
#include <QString>
#include <exception>
#include <stdexcept>

class ZelvaneUserError : public std::runtime_error {
public:
    explicit ZelvaneUserError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class ZelvaneError : public std::exception {
public:
    explicit ZelvaneError(QString code) : m_code(std::move(code)), m_utf8(m_code.toUtf8()) {}
    const QString &code() const { return m_code; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_code;
    QByteArray m_utf8;
};
