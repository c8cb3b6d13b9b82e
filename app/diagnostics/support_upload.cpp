/*
 * Sends one report as JSON and returns the service's reference only when the whole answer has
 * passed its checks. The body is masked and built first, then the coroutine waits for the
 * exchange, then tests the answer from the outside in: JSON, status, fields, form of the
 * reference. A check that fails ends in the same exception, so a caller cannot tell the causes
 * apart.
 */
#include "diagnostics/support_upload.h"

#include "base/app_title.h"
#include "base/held_secrets.h"
#include "base/json_depth.h"
#include "diagnostics/journal_export.h"
#include "net/service_client.h"

using ordered_json = nlohmann::ordered_json;

QByteArray hueSupportJournalBody(const QString &report)
{
    ordered_json body = ordered_json::object();
    body["consent"] = true;
    body["report"] = hueMaskLeavingText(report, zelvaneHeldSecrets()).toStdString();
    body["platform"] = "windows";
    body["version"] = kZelvaneAppTitle.toStdString();
    // With the replace handler, invalid UTF-8 becomes a replacement character; the default handler
    // would throw.
    const std::string text = body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

bool hueIsSupportReference(const QString &reference)
{
    // 19 is the 3 characters of the prefix plus 16 digits; lower-case digits fail below.
    if (reference.size() != 19 || !reference.startsWith(QStringLiteral("ZV-")))
        return false;
    for (qsizetype i = 3; i < reference.size(); ++i) {
        const char16_t c = reference[i].unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

QCoro::Task<QString> sendHueSupportJournal(QString report)
{
    HttpExchange exchange;
    exchange.url = QUrl(zelvaneServiceBase() + kHueSupportJournalPath);
    exchange.method = "POST";
    exchange.headers = {{"Content-Type", "application/json"}};
    exchange.body = hueSupportJournalBody(report);
    exchange.timeoutMs = kHueSupportUploadTimeoutMs;
    const HttpOutcome outcome = co_await zelvaneServiceDownload(std::move(exchange), kHueSupportAnswerLimitBytes);
    if (!outcome.answered())
        throw HueSupportJournalNotConfirmed();
    // The answer is read before its status is looked at: a body that is not
    // JSON fails whatever the status.
    const std::optional<ordered_json> answer =
        zelvaneDecodeJson(outcome.body, ZelvaneJsonLimits{.maxBytes = kHueSupportAnswerLimitBytes});
    if (!answer || outcome.status != 201 || !answer->is_object())
        throw HueSupportJournalNotConfirmed();
    const auto saved = answer->find("saved");
    const auto reference = answer->find("reference");
    // The order matters: an iterator is compared with end() before it is read, and the type is
    // tested before get<bool>(), which throws on another type.
    if (saved == answer->end() || !saved->is_boolean() || !saved->get<bool>() || reference == answer->end() ||
        !reference->is_string())
        throw HueSupportJournalNotConfirmed();
    const QString text = QString::fromStdString(reference->get<std::string>());
    if (!hueIsSupportReference(text))
        throw HueSupportJournalNotConfirmed();
    co_return text;
}
