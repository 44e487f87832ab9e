#!/usr/bin/env python3
"""The layering check's include rule on a small tree of its own: an include that points down passes, one that
points up, sideways or from a view into the services fails, and the hub's builder is the one exception.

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
]


def load_check(source):
    path = Path(source, "scripts", "check-layering")
    loader = importlib.machinery.SourceFileLoader("check_layering", str(path))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def main():
    check = load_check(sys.argv[1])
    failures = []
    for file, include, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            src = Path(root, "src")
            for path, text in ((file, f'#include "{include}"\n'), (include, "#pragma once\n")):
                Path(src, path).parent.mkdir(parents=True, exist_ok=True)
                Path(src, path).write_text(text, encoding="utf-8")
            problems = check.check_includes(src)
            if expected is None and problems:
                failures.append(f"{file} including {include} should pass, but: {problems}")
            elif expected is not None and not any(expected in problem for problem in problems):
                failures.append(f"{file} including {include} should fail with \"{expected}\", but: {problems}")
    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    print(f"layering check: {len(CASES)} planted includes judged as expected")


if __name__ == "__main__":
    main()
