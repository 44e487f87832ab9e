#pragma once

class QWidget;

namespace mv {

class TagChip;

// The tag a disabled job carries wherever it is listed: "Off", paused, in the warning colour.
TagChip* offChip(QWidget* parent);

} // namespace mv
