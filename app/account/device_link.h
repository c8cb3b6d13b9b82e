#pragma once
// The end of the browser device link: the grant is polled for, the account's
// token and name are kept, and the first synchronisation runs.
#include "sync/account_session.h"
#include "sync/sync_operation.h"

#include <QCoro/QCoroTask>
#include <QString>

// Polls the service with the ticket's secret until the sign-in in the browser
// is done, then keeps the token (sealed) and the account's name, starts the
// sync-request polling and brings the bridge access vault into step. True
// once linked; throws DeviceLinkFailure, or the operation's cancellation.
QCoro::Task<bool> zelvanePollDeviceLink(QString pollSecret, SyncToken token = {});

// Opens the ticket's page in the system's browser (the ticket's page is
// always an https:// address).
QCoro::Task<bool> zelvaneOpenDeviceLinkPage(DeviceLinkTicket ticket);
