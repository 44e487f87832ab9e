/*
 * Builds Commands from the status, runs and jobs models plus the program's actions, then bundles
 * the models and those commands into one ViewContext.
 */
#include "ui/wiring/ViewObjects.h"

#include "ui/models/shared/ViewModels.h"

namespace mv {

// m_commands is declared before m_context, so it is fully built before the context is initialized
// from it.
ViewObjects::ViewObjects(ViewModels& models, ProgramActions program)
    : m_commands(models.status(), models.runs(), models.jobs(), std::move(program))
    , m_context { models.configuration(), models.clock(), models.status(), models.runs(), models.history(),
        models.jobs(), models.requests(), models.google(), models.restores(), m_commands }
{
}

} // namespace mv
