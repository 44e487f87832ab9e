#pragma once

#include "engine/transfer/Transfer.h"

namespace mv::test {

// For tests that look at a transfer's outcome and folders only, not at what it tells along the way.
class IgnoringListener final : public TransferListener {
public:
    void started() override { }
    void sampled(const TransferProgress&) override { }
    void transferred(const QString&) override { }
};

} // namespace mv::test
