#!/usr/bin/env python3
"""The layering check's rules on a small tree of its own. Its includes: one that points down passes, one that
points up, sideways or from a view into the services fails, and the hub's builder is the one exception; a
view model that plans or previews a run itself fails. Its
file-system calls: a view, view model or coordination file that reads or writes a file on the main thread,
itself or through a helper that asks the disk, fails; path arithmetic, helpers that ask nothing of the disk,
work handed to the worker pool or the volume lane, comments, the files named as running off the main thread and
the layers below the coordination pass. Its pool: a file outside platform that names the worker pool's instance
or hands work to Qt's global pool fails; the lane, WorkerPool::run and a pool of the file's own pass. The Drive
engine and the Google client: a hand-over to the pool itself fails, the lane and the files named as asking no
job's folder pass. The engine's rooms: an include of a room below passes, one of a room above fails, and so do
a file of the engine outside every room and an include of one; a by-name touch of a file (a path handed to
unlink, stat, rename, QFileInfo, QDir, std::filesystem, with `::` or as a plain call, a QDir or QFileInfo held in
a variable, AT_FDCWD, a model helper that asks the disk about a path) anywhere in the engine but its place room
fails, while path arithmetic, calls relative to an opened folder, members and declarations of the same names,
comments, the files named as touching no destination entry and the layers above the engine pass.

usage: test_check_layering.py SOURCE_DIR
"""
import importlib.machinery
import importlib.util
import sys
import tempfile
from pathlib import Path

CASES = [
    # (file, include, what the check must say, or None when it must pass)
    ("ui/dashboard/Card.cpp", "ui/models/shared/Feed.h", None),
    ("ui/dashboard/Card.cpp", "ui/kit/Button.h", None),
    ("ui/dashboard/Card.cpp", "model/Job.h", None),
    ("ui/dashboard/Card.cpp", "ui/settings/Tab.h", None),
    ("ui/dashboard/Card.cpp", "engine/Plan.h", "a view reaches engine only through a view model"),
    ("ui/dashboard/Card.cpp", "coordination/Hub.h", "a view reaches coordination only through a view model"),
    ("shell/Panel.cpp", "google/Auth.h", "a view reaches google only through a view model"),
    ("shell/AppDelegate.cpp", "coordination/Hub.h", None),
    ("ui/settings/Tab.cpp", "ui/support/Page.h", "ui/support is a sibling of ui/settings"),
    ("ui/kit/Button.cpp", "ui/wiring/Commands.h", "ui/wiring is above ui/kit"),
    ("engine/Plan.cpp", "coordination/Hub.h", "coordination is above engine"),
    ("ui/models/shared/Jobs.cpp", "drive/Planning.h", "a view model leaves planning and previewing a run"),
    ("ui/models/shared/Jobs.cpp", "engine/transfer/MirrorPreviewService.h", "a view model leaves planning"),
    ("ui/models/shared/Jobs.cpp", "engine/run/MirrorPreview.h", None),
    ("ui/models/shared/Jobs.cpp", "coordination/Hub.h", None),
]

FILE_SYSTEM_CASES = [
    # (file, code, what the check must say, or None when it must pass)
    ("ui/dashboard/Card.cpp", "QFile file(path);\nfile.open(QIODevice::ReadOnly);",
     "src/ui/dashboard/Card.cpp:1: QFile"),
    ("ui/restore/Picker.cpp", "const bool folder = QFileInfo(path).isDir();", "QFileInfo(path).isDir("),
    ("shell/Tray.cpp", "if (QFileInfo::exists(path))\n    show();", "QFileInfo::exists"),
    ("ui/models/shared/Feed.cpp", "const QFileInfo info(path);", "QFileInfo info("),
    ("ui/settings/Tab.cpp", "QDir(folder).mkpath(QStringLiteral(\"Logs\"));", "QDir(folder).mkpath("),
    ("ui/support/Page.cpp", "struct stat status;\n::lstat(name, &status);", "src/ui/support/Page.cpp:2: ::lstat("),
    ("ui/editors/Sheet.cpp", "AtomicFile::write(path, bytes);", "AtomicFile::"),
    ("ui/dashboard/Card.cpp", "std::ifstream in(path);", "std::ifstream"),
    ("ui/dashboard/Card.cpp", "WorkerPool::start([path] {\n    QFile file(path);\n});\nQFile late(path);",
     "src/ui/dashboard/Card.cpp:4: QFile"),
    ("ui/dashboard/Card.cpp",
     "WorkerPool::start([path] {\n    QFile file(path);\n    file.open(QIODevice::ReadOnly);\n});", None),
    ("coordination/Road.cpp", "auto listing = m_lane.run({ path }, [path] { return QDir(path).entryList(); });", None),
    ("ui/models/editors/Editor.cpp",
     "VolumeLane::shared().run({ path }, this, [path] { return QFileInfo::exists(path); });", None),
    ("ui/dashboard/Card.cpp", "const QString name = QFileInfo(path).fileName() + QDir::cleanPath(folder);\n"
     "const QByteArray local = QFile::encodeName(name);\nfile.open();\nbox->open();", None),
    ("ui/dashboard/Card.cpp", "// QFile file(path);\nconst char* text = \"QFileInfo::exists(path)\";", None),
    ("ui/models/restore/BackupFolderListing.cpp", "QDirIterator items(folder);", None),
    ("engine/Plan.cpp", "QFile file(path);", None),
    # Coordination is held to the same, and a helper that asks the disk counts as the call it makes.
    ("coordination/Queue.cpp", "QFile file(path);", "src/coordination/Queue.cpp:1: QFile"),
    ("coordination/Queue.cpp", "const QString key = PathValidation::normalize(path);", "PathValidation::normalize("),
    ("coordination/Queue.cpp", "const QString key = folderKey(destination);", "folderKey("),
    ("coordination/Restores.cpp", "const auto plan = RestoreService::makePlan(request, settings);",
     "RestoreService::makePlan"),
    ("ui/models/editors/Editor.cpp", "const auto volume = VolumeInspector::volume(path);", "VolumeInspector::volume("),
    ("ui/models/editors/Editor.cpp", "if (JobSave::firstProblem(job, true, others))\n    return;",
     "JobSave::firstProblem("),
    ("ui/editors/Sheet.cpp", "source.bookmark = Bookmark::create(path);", "Bookmark::create("),
    ("ui/support/Page.cpp", "AppPaths::ensureDirectories(folder);\nreveal(folder);", "AppPaths::ensureDirectories("),
    ("ui/support/Page.cpp", "WorkerPool::run([folder] { AppPaths::ensureDirectories(folder); });", None),
    ("coordination/Queue.cpp",
     "lane.run({ path }, [destination] { return folderKey(destination); });\n"
     "auto plan = WorkerPool::run(RestoreService::makePlan, request, settings);", None),
    ("coordination/Queue.cpp", "const QString remote = PathValidation::normalizeRemotePath(path);\n"
     "if (PathValidation::validateSSHHost(host))\n    return;", None),
    # A run's log is named on a worker; only the files named for it append a heading on the main thread.
    ("coordination/DriveRoad.cpp", "m_logPath = LogPath::prepare(QStringLiteral(\"google-\"));", "LogPath::prepare("),
    ("coordination/DriveRoad.cpp", "QFuture<QString> naming = LogPath::prepareOnWorker(prefix);", None),
    ("coordination/Queue.cpp", "RunLogSink::writeHeading(path, line);", "RunLogSink::writeHeading("),
    ("coordination/Queue.cpp", "RunLogSink log(path, RunLogSink::runLogLimit);", "RunLogSink log("),
    ("coordination/RsyncRoad.cpp", "RunLogSink::writeHeading(path, line);", None),
    ("coordination/RsyncRoad.cpp", "RunLogSink::writeHeading(path, line);\nQFile file(path);",
     "src/coordination/RsyncRoad.cpp:2: QFile"),
]


ROOM_CASES = [
    # (file, include, what the check must say, or None when it must pass)
    ("engine/plan/Checks.cpp", "engine/place/Standing.h", None),
    ("engine/plan/Checks.cpp", "engine/plan/Plan.h", None),
    ("engine/place/Standing.cpp", "engine/plan/Plan.h", "engine/plan is above engine/place"),
    ("engine/run/Plan.cpp", "engine/restore/Restore.h", "engine/restore is above engine/run"),
    ("engine/Loose.cpp", "engine/run/Plan.h", "every engine file lives in one of its rooms"),
    ("engine/rsync/Parser.cpp", "engine/Loose.h", "engine/Loose.h, which is in no room of the engine"),
    ("coordination/Road.cpp", "engine/restore/Restore.h", None),
]

ENTRY_CASES = [
    # (file, code, what the check must say, or None when it must pass)
    ("engine/versions/Store.cpp", "::unlink(QFile::encodeName(path).constData());",
     "src/engine/versions/Store.cpp:1: ::unlink("),
    ("engine/restore/Restore.cpp", "if (QFileInfo(snapshot).isDir())\n    copy();", "QFileInfo(snapshot).isDir("),
    ("engine/plan/Checks.cpp", "struct stat status;\n::stat(name, &status);", "src/engine/plan/Checks.cpp:2: ::stat("),
    ("engine/lease/Mark.cpp", "::rename(from, to);", "::rename("),
    ("engine/versions/Store.cpp", "QDir(folder).removeRecursively();", "QDir(folder).removeRecursively("),
    ("engine/versions/Store.cpp", "std::filesystem::remove_all(path);", "std::filesystem"),
    ("engine/versions/Store.cpp", "const QString name = QFileInfo(path).fileName();\n"
     "::unlinkat(folder, name, AT_REMOVEDIR);\nconst int child = ::openat(folder, name, O_RDONLY);", None),
    ("engine/versions/Store.cpp", "// ::unlink(path);\nconst char* text = \"QDir(path).remove(name)\";", None),
    ("engine/place/Walk.cpp", "::open(path, O_RDONLY | O_DIRECTORY);", None),
    ("engine/run/WriterIdentity.cpp", "QFile file(QStringLiteral(\"/proc/sys/kernel/random/boot_id\"));", None),
    ("coordination/Road.cpp", "::unlink(path);", None),
    # A call written without `::` is the same call.
    ("engine/versions/Store.cpp", "struct stat status;\nif (lstat(name, &status) != 0)\n    return;",
     "src/engine/versions/Store.cpp:2: lstat("),
    ("engine/lease/Mark.cpp", "return unlink(path) == 0;", "unlink("),
    ("engine/plan/Checks.cpp", "if (ready && stat(name, &status) == 0)\n    go();", "stat("),
    ("engine/restore/Restore.cpp", "const int fd = open(path, O_RDONLY);", "open("),
    ("engine/lease/Place.h", "RemovalOutcome remove(const QString& name);\nbool open(int folder);\n"
     "const QString& rename(QString name);\nstd::optional<int> link(int to);", None),
    ("engine/lease/Mark.cpp", "m_place->remove(name, token);\nfile.open(QIODevice::ReadOnly);\n"
     "LocalPlace::remove(name);\nstd::ranges::remove(names, name);", None),
    # A QDir or QFileInfo held in a variable, or handed in as one, asks the disk when it is used.
    ("engine/versions/Store.cpp", "QDir dir(path);\ndir.remove(name);", "src/engine/versions/Store.cpp:2: dir.remove("),
    ("engine/restore/Restore.cpp",
     "void list(const QDir& backup)\n{\n    const QStringList names = backup.entryList();\n}",
     "src/engine/restore/Restore.cpp:3: backup.entryList("),
    ("engine/plan/Checks.cpp", "auto info = QFileInfo(path);\nif (info.isSymLink())\n    return;", "info.isSymLink("),
    ("engine/versions/Store.cpp", "for (const QFileInfo& entry : listing)\n    use(entry.isDir());", "entry.isDir("),
    ("engine/versions/Store.cpp", "QString named(const QDir& folder)\n{\n"
     "    return folder.filePath(name) + folder.dirName();\n}", None),
    # The working folder is a name like any other.
    ("engine/lease/Mark.cpp", "::unlinkat(AT_FDCWD, path, 0);", "AT_FDCWD"),
    ("engine/rsync/Log.cpp", "::fstatat(AT_FDCWD, name, &status, AT_SYMLINK_NOFOLLOW);", "AT_FDCWD"),
    # So is a model helper that asks the disk about the path it is handed.
    ("engine/plan/Checks.cpp", "DirectoryTools::createDirectoryIfNeeded(destination);",
     "DirectoryTools::createDirectoryIfNeeded("),
    ("engine/versions/Store.cpp", "m_keepsModes = VolumeInspector::traits(path).permissions;",
     "VolumeInspector::traits("),
    ("engine/restore/Restore.cpp", "const QString folder = PathValidation::normalize(path);",
     "PathValidation::normalize("),
    ("engine/place/Folder.cpp", "const bool modes = VolumeInspector::traits(path).permissions;", None),
    ("engine/plan/Server.cpp", "const QString remote = PathValidation::normalizeRemotePath(path);", None),
]

POOL_CASES = [
    # (file, code, what the check must say, or None when it must pass)
    ("engine/Checks.cpp", "QtConcurrent::run(&WorkerPool::instance(), [path] { return look(path); });",
     "src/engine/Checks.cpp:1: WorkerPool::instance"),
    ("coordination/Probe.cpp", "WorkerPool::instance().start([path] { look(path); });", "WorkerPool::instance"),
    ("drive/Scan.cpp", "auto scanning = QtConcurrent::run([path] { return scan(path); });", "QtConcurrent::run("),
    ("ui/models/shared/Feed.cpp", "QThreadPool::globalInstance()->start(work);", "QThreadPool::globalInstance"),
    ("engine/Checks.cpp", "auto checking = lane.run({ path }, [path] { return look(path); });", None),
    ("engine/Ssh.cpp", "auto running = WorkerPool::run(runSsh, destination, command);", None),
    ("engine/Process.cpp", "auto waiting = QtConcurrent::run(&runPool(), wait, child);", None),
    ("engine/Checks.cpp", "// QtConcurrent::run(&WorkerPool::instance(), work);", None),
    ("platform/VolumeLane.cpp", "VolumeLane lane(clock, WorkerPool::instance());", None),
    ("google/Uploader.cpp", "auto reading = lane.run({ path }, [] { return 1; });\n"
     "auto ahead = WorkerPool::run([descriptor, from] { return read(descriptor, from); });",
     "src/google/Uploader.cpp:2: WorkerPool::run("),
    ("drive/Hashing.cpp", "WorkerPool::start([path] { hash(path); });", "WorkerPool::start("),
    ("drive/Hashing.cpp", "thenOnWorker(listing, this, [](QStringList names) { return hash(names); }, show);",
     "thenOnWorker("),
    ("drive/Hashing.cpp", "auto hashing = m_context.lane.run({ path }, [path] { return md5(path); });", None),
    ("drive/Hashing.cpp", "// Not WorkerPool::run(hash): the share may hang.", None),
    ("google/GoogleCredentialStore.cpp", "auto reading = WorkerPool::run([account] { return lookup(account); });",
     None),
    ("coordination/Road.cpp", "auto naming = WorkerPool::run([prefix] { return name(prefix); });", None),
]


def load_check(source):
    path = Path(source, "scripts", "check-layering")
    loader = importlib.machinery.SourceFileLoader("check_layering", str(path))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def judge(failures, problems, expected, case):
    if expected is None and problems:
        failures.append(f"{case} should pass, but: {problems}")
    elif expected is not None and not any(expected in problem for problem in problems):
        failures.append(f"{case} should fail with \"{expected}\", but: {problems}")


def judge_planted_includes(failures, check, cases):
    """Each case's file including its header, alone in a tree of its own, judged by `check`."""
    for file, include, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            src = Path(root, "src")
            for path, text in ((file, f'#include "{include}"\n'), (include, "#pragma once\n")):
                Path(src, path).parent.mkdir(parents=True, exist_ok=True)
                Path(src, path).write_text(text, encoding="utf-8")
            judge(failures, check(src), expected, f"{file} including {include}")


def judge_planted_code(failures, check, cases):
    """Each case's file holding its code, alone in a tree of its own, judged by `check`."""
    for file, code, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            src = Path(root, "src")
            Path(src, file).parent.mkdir(parents=True)
            Path(src, file).write_text(code + "\n", encoding="utf-8")
            judge(failures, check(src), expected, f"{file} with {code!r}")


def main():
    check = load_check(sys.argv[1])
    failures = []
    judge_planted_includes(failures, check.check_includes, CASES)
    judge_planted_code(failures, check.check_main_thread_files, FILE_SYSTEM_CASES)
    judge_planted_includes(failures, check.check_engine_rooms, ROOM_CASES)
    judge_planted_code(failures, check.check_destination_entries, ENTRY_CASES)
    judge_planted_code(failures, check.check_pool_users, POOL_CASES)
    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    print(f"layering check: {len(CASES)} planted includes, {len(FILE_SYSTEM_CASES)} planted file-system calls, "
          f"{len(ROOM_CASES)} planted includes between the engine's rooms, {len(ENTRY_CASES)} planted touches of "
          f"a destination's entries and {len(POOL_CASES)} planted uses of a pool judged as expected")


if __name__ == "__main__":
    main()
