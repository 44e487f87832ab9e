/*
 * A Prompts that does nothing, so the dashboard runs without opening panels, copying text or
 * revealing files.
 */
#pragma once

#include "ui/kit/Prompts.h"

namespace mv::bench {

// Panels never open here; nothing is revealed.
class NoPrompts final : public Prompts {
public:
    void askSavePath(QWidget*, const SavePanelRequest&, std::function<void(const QString&)>) override { }
    void askOpenPath(QWidget*, const OpenPanelRequest&, std::function<void(const QString&)>) override { }
    void copyText(const QString&) override { }
    void reveal(const QString&) override { }
    // Answers that no URL was opened.
    bool openUrl(const QUrl&) override { return false; }
};

} // namespace mv::bench
