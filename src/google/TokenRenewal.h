#pragma once

#include "google/GoogleDriveError.h"

#include <functional>

#include <qcoro/qcorotask.h>

namespace mv {

// Makes the token source drop its cached access token, so that the next request fetches a new one.
using TokenRefresh = std::function<QCoro::Task<>()>;

// Runs `attempt`; when Drive refused its token and there is a way to renew it, renews it and runs `attempt`
// once more. An access token expires within the hour, often while a run is under way; a second refusal is
// the account's problem and goes to the caller like any other failure. `refresh` and whatever `attempt`
// uses must outlive the call.
template <class Result>
QCoro::Task<Result> withRenewedToken(TokenRefresh refresh, std::function<QCoro::Task<Result>()> attempt)
{
    try {
        auto first = attempt();
        Result result = co_await first;
        co_return result;
    } catch (const GoogleDriveError& error) {
        if (error.kind() != GoogleDriveError::Kind::auth || !refresh)
            throw;
    }
    auto refreshing = refresh();
    co_await refreshing;
    auto second = attempt();
    Result result = co_await second;
    co_return result;
}

} // namespace mv
