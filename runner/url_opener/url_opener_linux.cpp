// The desktop's own opener on Linux (the default browser through the
// desktop's URL handler).
#include "url_opener_plugin.h"

#include <QDesktopServices>
#include <QUrl>

bool OpenUrlWithPlatform(const std::string &url)
{
    if (!IsOpenableWebAddress(url))
        return false;
    const QUrl address = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    if (!address.isValid())
        return false;
    return QDesktopServices::openUrl(address);
}
