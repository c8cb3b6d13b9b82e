#pragma once
// What the start screen asks of the account while it shows. The entries are
// the account sync's own calls; tests replace single entries (an account
// that never answers, one that answers late).
#include "base/program.h"
#include "sync/account_sync.h"

#include <functional>
#include <optional>

struct SplashAccountCalls {
    std::function<QCoro::Task<std::optional<QString>>()> refreshAccountName = &zelvaneRefreshAccountName;
    std::function<QCoro::Task<bool>()> restorePreferencesBeforeUi = &zelvaneRestorePreferencesBeforeUi;
    std::function<QCoro::Task<>()> syncBridgeAccess = &zelvaneSyncBridgeAccess;
    std::function<QCoro::Task<>()> autoSync = &zelvaneAutoSync;
};

inline SplashAccountCalls &zelvaneSplashAccountCalls() { return program().get<SplashAccountCalls>(); }
