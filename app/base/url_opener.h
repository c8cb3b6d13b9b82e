#pragma once
// Opens a web address in the user's browser through the host's URL opener
// ("zelvane/url_opener"). The host opens only http and https addresses.
#include <QCoro/QCoroTask>
#include <QString>

inline const QString kUrlOpenerChannel = QStringLiteral("zelvane/url_opener");

// True when the host's opener accepted the address; throws
// MethodChannelException when the host refuses it or has no opener.
QCoro::Task<bool> zelvaneOpenUrl(const QString &url);
