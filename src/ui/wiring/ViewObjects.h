#pragma once

#include "ui/models/shared/ViewContext.h"
#include "ui/wiring/Commands.h"

namespace mv {

class ViewModels;

// What every view is given: the view models beside the program's commands, in one ViewContext. The view
// models must outlive this object.
class ViewObjects {
public:
    // `program` is what the program's own commands do: opening the dashboard, the update check, quitting.
    explicit ViewObjects(ViewModels& models, ProgramActions program = {});

    ViewContext& context() { return m_context; }

private:
    Commands m_commands;
    ViewContext m_context;
};

} // namespace mv
