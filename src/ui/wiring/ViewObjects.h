#pragma once

#include "ui/models/shared/ViewContext.h"
#include "ui/wiring/Commands.h"

namespace mv {

class ViewModels;

// What every view is given: the view models beside the program's commands, in one ViewContext. The view
// models must outlive this object.
class ViewObjects {
public:
    explicit ViewObjects(ViewModels& models);

    ViewContext& context() { return m_context; }

private:
    Commands m_commands;
    ViewContext m_context;
};

} // namespace mv
