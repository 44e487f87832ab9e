#pragma once

#include <QList>

#include <optional>

namespace mv::bench {

// A source a first backup to Drive sends: `count` files of `size` bytes and, when `bigSize` is above 0, one
// more of that size, with the goals its row must meet against its baseline: the curl chain over plain HTTP,
// or `rclone copy` over TLS.
struct DriveFileSet {
    const char* name;
    int count;
    qint64 size;
    qint64 bigSize;
    double timeGoal; // the program's median time over the baseline's, at most
    std::optional<double> cpuGoal; // the program's median CPU over the baseline's, at most
    bool overTls = false;
};

// First backups to Google Drive as a user meets them, against curl sending the same requests to the same
// fake Google server in --sink mode (it keeps only length and MD5), all pinned to cores 0 and 1. The
// program's side is the whole road from a run request to the history row: the state hub (AppState) and its
// coordinator, the dashboard open on its overview (on an X server of its own without a display), planning,
// the Drive listing, the uploads with their resume records and the run log, with the support folder and the
// source on a disk (/var/tmp). curl starts one session a file in one process and then sends every piece in
// a second, the big file in the program's 1 MiB pieces. A set over TLS talks to the fake server on
// 127.0.0.1:443 with a throwaway CA (support/TlsPeer.h), curl too, and adds `rclone copy` with its defaults
// (8 MiB pieces, its own MD5 check) as the baseline its goals are met against. Rounds alternate which side
// goes first; each set prints min/median/max of time and CPU, the ratios of the medians and the goals.
// Answers main's exit status.
int runDriveBench(int argc, char** argv, const QList<DriveFileSet>& sets);

} // namespace mv::bench
