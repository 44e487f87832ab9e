#pragma once

#include "ui/models/restore/ConflictPrompt.h"

#include <QDialog>
#include <QList>

namespace mv {

class ElidedLabel;
class MVButton;
class TextLabel;

// Asks what to do about the files a restore would write over: the count, the first 50 names (each with what
// it would become when that is not simply the backup's file of this user's), the check's note apart from the
// list, and "Cancel", "Keep Existing" or "Replace". Closing it any other way cancels.
class ConflictSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int namesShown = 50;

    ConflictSheet(const ConflictPrompt& prompt, QWidget* parent = nullptr);

    QString countLine() const { return m_countLine; }
    // The names listed, in order.
    QStringList listedNames() const;
    // What each listed name would become, in the same order; empty for a name that says nothing more.
    QStringList listedNotes() const;
    // The check's note under the list; empty without one.
    QString noteText() const;
    MVButton* button(ConflictAnswer answer) const;

Q_SIGNALS:
    void answered(ConflictAnswer answer);

protected:
    void reject() override;

private:
    void answer(ConflictAnswer answer);

    QString m_countLine;
    QList<ElidedLabel*> m_names;
    QList<TextLabel*> m_notes; // one per name, none where it says nothing more
    TextLabel* m_note = nullptr;
    MVButton* m_cancel;
    MVButton* m_keep;
    MVButton* m_replace;
    bool m_answered = false;
};

} // namespace mv
