/*
 * Asks the host to open an address and returns its answer as a boolean.
 */
#include "base/url_opener.h"

#include "base/method_channel.h"

QCoro::Task<bool> zelvaneOpenUrl(const QString &url)
{
    const QVariant answer = co_await zelvaneInvokeMethod(kUrlOpenerChannel, QStringLiteral("openUrl"), QVariant(url));
    co_return answer.toBool();
}
