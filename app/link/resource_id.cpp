/*
 * Accepts an id only when its length and each of its characters pass, so a slash, dot, percent
 * sign or accented letter refuses it.
 */
#include "link/resource_id.h"

bool hueIsSafeResourceId(const QString &id)
{
    if (id.isEmpty() || id.size() > kHueResourceIdMaxLength)
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-';
        if (!plain)
            return false;
    }
    return true;
}
