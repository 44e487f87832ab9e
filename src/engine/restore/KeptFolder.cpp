/*
 * Builds the sentence a restore shows about folders of the person's that it keeps where the backup
 * holds something else. The first folder is named together with what the backup holds at its
 * place, and the others are only counted. `held` turns the backup's kind into those words, and
 * `told` uses the tense to choose the verbs.
 */
#include "engine/restore/KeptFolder.h"

#include "model/Format.h"

namespace mv {

namespace {

// Any kind that is neither a link nor a file, a folder included, is worded as "a special file".
QString held(StandingItem::Kind kind)
{
    switch (kind) {
    case StandingItem::Kind::link:
        return QStringLiteral("a link");
    case StandingItem::Kind::file:
        return QStringLiteral("a file");
    case StandingItem::Kind::folder:
    case StandingItem::Kind::other:
        break;
    }
    return QStringLiteral("a special file");
}

} // namespace

QString KeptFolder::told(const QList<KeptFolder>& folders, Tense tense)
{
    const KeptFolder& first = folders.first();
    QString text
        = QStringLiteral("Your folder “%1” %2 kept: the backup holds %3 there, and a restore never "
                         "deletes a folder to put something else in its place.")
              .arg(first.name, tense == Tense::was ? QStringLiteral("was") : QStringLiteral("will be"),
                  held(first.backupHolds));
    // One more folder takes "was" and two or more take "were". For example, three kept folders
    // give more == 2, which takes "were".
    const qsizetype more = folders.size() - 1;
    if (more > 0) {
        const QString counted
            = Format::counted(more, QStringLiteral("more folder"), QStringLiteral("more folders"));
        if (tense == Tense::willBe)
            text += QStringLiteral(" %1 will be kept the same way.").arg(counted);
        else
            text += (more == 1 ? QStringLiteral(" %1 was kept the same way.")
                               : QStringLiteral(" %1 were kept the same way."))
                        .arg(counted);
    }
    return text;
}

} // namespace mv
