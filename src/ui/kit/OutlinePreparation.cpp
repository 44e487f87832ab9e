/*
 * On construction, starts an idle-priority thread that asks IconLibrary for every symbol name's
 * outline in each of four weights; the destructor blocks until that thread has finished.
 */
#include "ui/kit/OutlinePreparation.h"

#include "ui/kit/IconLibrary.h"

namespace mv {

OutlinePreparation::OutlinePreparation()
    : m_thread(QThread::create([] {
        for (const SymbolWeight weight :
            { SymbolWeight::regular, SymbolWeight::semibold, SymbolWeight::light, SymbolWeight::medium })
            for (const QString& name : IconLibrary::names())
                IconLibrary::outline(name, weight);
    }))
{
    m_thread->setObjectName(QStringLiteral("marrowvale-symbols"));
    m_thread->start(QThread::IdlePriority);
}

OutlinePreparation::~OutlinePreparation()
{
    m_thread->wait();
}

} // namespace mv
