#pragma once
// The support upload: the report the user reviewed goes to the service's
// support endpoint over strict TLS, without any account header, and the
// service's reference proves that it arrived. Nothing of the upload is
// stored.
#include "base/errors.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

inline const QString kHueSupportJournalPath = QStringLiteral("/api/diagnostics/journal.php");
// The whole exchange, answer included.
constexpr int kHueSupportUploadTimeoutMs = 20000;
// The answer is a small JSON object; more than this is not read.
constexpr qint64 kHueSupportAnswerLimitBytes = 64 * 1024;

// The upload failed in any way (no answer, time-out, another status than
// 201, an answer that is not the expected object). Its code is never shown.
class HueSupportJournalNotConfirmed : public ZelvaneError {
public:
    HueSupportJournalNotConfirmed() : ZelvaneError(QStringLiteral("Reception non confirmee")) {}
};

// The request body: {"consent": true, "report": <the report masked once
// more as a whole>, "platform": "windows", "version": "Zelvane 1.0 (V219)"}.
QByteArray hueSupportJournalBody(const QString &report);

// True for "ZV-" and 16 upper-case hexadecimal digits.
bool hueIsSupportReference(const QString &reference);

// Uploads the report; the service's reference, or HueSupportJournalNotConfirmed.
QCoro::Task<QString> sendHueSupportJournal(QString report);
