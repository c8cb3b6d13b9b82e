#pragma once
// The account side of the program: this installation's identity, the link of
// this device to the user's account through a sign-in in the web browser,
// the account check, the stored account name and the association diagnostic.
// Every request goes to the service through the strict service client; under
// an operation's token it is aborted when the operation is cancelled.
#include "base/errors.h"
#include "sync/sync_operation.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class PreferenceStore;
class RevisionNotifier;

inline const QString kZelvaneInstallationIdKey = QStringLiteral("zelvane_installation_id_v1");

// A failure of the link or of the account check: the complete French text.
class DeviceLinkFailure : public ZelvaneUserError {
public:
    using ZelvaneUserError::ZelvaneUserError;
};

// What the service answers to the start of a link: the code the browser page
// shows, the page to open and the secret the polling sends back. Only a
// complete ticket with an https:// page is ever made.
struct DeviceLinkTicket {
    QString code;
    QString verificationUrl;
    QString pollSecret;
};

// A page the browser may be sent to for a link: an https:// address with a host.
bool zelvaneIsDeviceLinkPage(const QString &url);

// The account as the service describes it.
struct AccountProfile {
    QString displayName;
    QString email;
};

// Grows by 1 when the account's token or name changed (greetings, drawer).
RevisionNotifier &zelvaneAccountRevision();

// This installation's id: 64 lower-case hex digits, made once from the
// system's cryptographic generator and kept. Throws ZelvaneUserError when
// the store cannot keep a new one.
QCoro::Task<QString> ensureDeviceInstallationId(PreferenceStore &store, SyncToken token = {});

// Starts a link: the device name and installation id go to the service,
// which answers the ticket. Throws DeviceLinkFailure("Liaison impossible")
// for any other status or an incomplete ticket.
QCoro::Task<DeviceLinkTicket> zelvaneStartDeviceLink(SyncToken token = {});

// True while the application may poll: its window is not hidden or
// suspended (the user may be in the browser, with the window behind it).
bool zelvaneApplicationInForeground();

// Polls `pollUrl` with the secret until the service hands over the grant
// (returned: an object with a non-empty "access_token"), for at most 600 s
// on the program's clock; waits and requests are cut short by a
// cancellation of the token's operation. No request is sent while
// `foreground` gives false. Every failure is a DeviceLinkFailure.
QCoro::Task<nlohmann::ordered_json> pollDeviceLink(QUrl pollUrl, std::function<bool()> foreground, SyncToken token,
                                                   QString pollSecret);

// The account as the service knows it (GET the profile).
QCoro::Task<AccountProfile> zelvaneVerifyAccount(SyncToken token = {});

// The stored account name, trimmed, split at blanks and hyphens: the first
// part; none when no name is stored.
std::optional<QString> zelvaneAccountFirstName();

// Asks the service for the account's name when the device is linked, keeps
// a new one, and returns the first name. Never fails, except with the
// cancellation of the token's operation.
QCoro::Task<std::optional<QString>> zelvaneRefreshAccountNameIn(SyncToken token);

// The text of the association check ("Application native windows — ...").
QCoro::Task<QString> zelvaneDeviceAssociationStatus(SyncToken token = {});
