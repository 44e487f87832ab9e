/*
 * Builds the sentence a restore shows about other users' entries that it leaves out. The first
 * entry is named with its owner, the others are counted, and the tense chooses the verbs.
 */
#include "engine/restore/OthersEntry.h"

#include "model/Format.h"

namespace mv {

QString OthersEntry::told(const QList<OthersEntry>& entries, Tense tense)
{
    const OthersEntry& first = entries.first();
    QString text = QStringLiteral("“%1” in the backup belongs to %2, not to you, and %3 restored: from a "
                                  "folder others may write in, a restore brings back only your own files.")
                       .arg(first.name, first.owner,
                           tense == Tense::was ? QStringLiteral("was not") : QStringLiteral("will not be"));
    const qsizetype more = entries.size() - 1;
    if (more > 0) {
        const QString counted
            = Format::counted(more, QStringLiteral("more item"), QStringLiteral("more items"));
        // The future tense always uses "will be". The past tense uses "was" for one more entry and
        // "were" for more, so three entries give more == 2 and "were".
        const QString verb = tense == Tense::willBe ? QStringLiteral("will be")
            : more == 1                             ? QStringLiteral("was")
                                                    : QStringLiteral("were");
        text += QStringLiteral(" %1 of other users %2 left out the same way.").arg(counted, verb);
    }
    return text;
}

} // namespace mv
