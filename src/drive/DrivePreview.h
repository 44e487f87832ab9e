#pragma once

#include "drive/GoogleDriveConnection.h"
#include "drive/GoogleDrivePlan.h"
#include "drive/GoogleDrivePreview.h"
#include "drive/RemoteExtra.h"
#include "drive/RemoteIndex.h"
#include "engine/run/PreflightFailure.h"

#include <expected>
#include <vector>

#include <qcoro/qcorotask.h>

namespace mv::GoogleDriveEngine {

// The Drive items below the plan's folder that a mirror run moves to the trash, in path order (a folder
// before what it holds): each file whose path is not one of the plan's files and each folder whose path is
// not one of its directories, so an item of the other kind at a source path counts too. Nothing at or below
// a source path the scan could not read counts, nor a folder holding such a path: trashing the folder would
// take the path along. Compares with the plan as scanned; reads no file.
std::vector<RemoteExtra> extraItems(const GoogleDrivePlan& plan, const RemoteIndex& index);

// What a mirror run would move to the Drive trash: extraItems, each counted, folders shown with "/".
GoogleDrivePreview previewOf(const GoogleDrivePlan& plan, const RemoteIndex& index);

// Lists Drive with the plan's tokens and answers previewOf; a failed or over-long listing is the "Mirror
// preview failed" failure. Never throws.
QCoro::Task<std::expected<GoogleDrivePreview, PreflightFailure>> preview(
    GoogleDrivePlan plan, GoogleDriveConnection connection);

} // namespace mv::GoogleDriveEngine
