/*
 * Checks which name the device ends up with, given a stored name and the runner's reply. Every row
 * of the table sets or removes the stored preference, installs a transport that answers or fails,
 * and then expects the same name from the call, the store and the local sync service.
 */
#include "local_sync/local_sync_service.h"
#include "base/method_channel.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"
#include "sync/device_name.h"

namespace {

// The runner's answer to "getDeviceInfo": a map, or nothing (no handler).
QCoro::Task<QVariant> answerDeviceInfo(QVariant reply, QString channel, QString method)
{
    // A wrong channel or method fails like a missing handler, so the rows with a reply also check
    // both names.
    if (!reply.isValid() || channel != QStringLiteral("zelvane/device") || method != QStringLiteral("getDeviceInfo"))
        throw MethodChannelException(QStringLiteral("MISSING_PLUGIN"), QStringLiteral("no handler"));
    co_return reply;
}

class DeviceNameTest : public ZelvaneTest {};

TEST_F(DeviceNameTest, StoredNameIsReplacedByWhatTheRunnerReports)
{
    const QVariantMap linux{{QStringLiteral("name"), QStringLiteral("atelier")}, {QStringLiteral("platform"), QStringLiteral("Linux")}};
    const QVariantMap nameOnly{{QStringLiteral("name"), QStringLiteral(" salon ")}};
    const QVariantMap blank{{QStringLiteral("name"), QStringLiteral("  ")}, {QStringLiteral("platform"), QStringLiteral("Linux")}};
    struct Case {
        std::optional<QString> stored;
        QVariant reply; // invalid: the channel call fails
        QString expected;
    };
    // Name and platform are joined with a dash, and a lone name is trimmed. A failed call keeps
    // "Bureau" but replaces "Smartphone — iOS" with the default.
    const Case cases[] = {
        {std::nullopt, linux, QStringLiteral("atelier — Linux")},
        {QStringLiteral("Bureau"), nameOnly, QStringLiteral("salon")},
        {QStringLiteral("Bureau"), QVariant(), QStringLiteral("Bureau")},
        {QStringLiteral("Smartphone — iOS"), QVariant(), QStringLiteral("PC — Windows")},
        {QString(), blank, QStringLiteral("PC — Windows")},
    };
    for (const Case &c : cases) {
        if (c.stored)
            zelvanePrefs().setString(QStringLiteral("zelvane_device_name_v1"), *c.stored);
        else
            zelvanePrefs().remove(QStringLiteral("zelvane_device_name_v1"));
        // The transport stays installed after this round, so it holds its own copy of the reply.
        const QVariant reply = c.reply;
        zelvaneSetMethodChannelTransport([reply](const QString &channel, const QString &method, const QVariant &) {
            return answerDeviceInfo(reply, channel, method);
        });
        EXPECT_EQ(runTask(zelvaneEnsureDeviceName()), c.expected);
        EXPECT_EQ(zelvanePrefs().getString(QStringLiteral("zelvane_device_name_v1")), c.expected);
        EXPECT_EQ(hueLocalSync().deviceName(), c.expected);
    }
}

} // namespace
