#!/usr/bin/env python3
"""Every skipped test of a run, and whether each was expected.

    skips.py GTEST_DIR CTEST_JUNIT EXPECTED_FILE

GTEST_DIR holds GoogleTest's XML reports, one per executable (--gtest_output=xml:);
CTEST_JUNIT is CTest's JUnit report (ctest --output-junit), whose skipped entries are
whole executables or scripts that gave up (SKIP_RETURN_CODE): for those the reason is
the last line the test printed.
EXPECTED_FILE has one line per expected skip: the test's full name, then white space
and why it cannot run here; '#' starts a comment.

Prints each skip with its reason, marked "expected" or "NOT EXPECTED"; status 1 when
any is not expected, 2 when a report cannot be read.
"""

import os
import sys
import xml.etree.ElementTree as ElementTree


def expected_names(path):
    names = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.split("#", 1)[0].strip()
            if line:
                name, _, why = line.partition(" ")
                names[name] = why.strip()
    return names


def skip_reason(case):
    """The reason of a skipped <testcase>, or None when it ran."""
    skipped = case.find("skipped")
    if skipped is not None:
        return (skipped.get("message") or skipped.text or "").strip()
    # GoogleTest 1.12 marks a skip in the case's own attributes.
    if case.get("result") == "skipped" or case.get("status") == "notrun":
        return ""
    return None


def gtest_skips(path):
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        reason = skip_reason(case)
        if reason is not None:
            yield f"{case.get('classname')}.{case.get('name')}", reason


def ctest_skips(path):
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        if skip_reason(case) is None:
            continue
        output = (case.findtext("system-out") or "").strip().splitlines()
        yield case.get("name") or "", output[-1].strip() if output else ""


def main(arguments):
    if len(arguments) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    gtest_dir, ctest_junit, expected_file = arguments[1:]
    expected = expected_names(expected_file)
    found = []
    try:
        for entry in sorted(os.listdir(gtest_dir)):
            if entry.endswith(".xml"):
                found.extend(gtest_skips(os.path.join(gtest_dir, entry)))
        found.extend(ctest_skips(ctest_junit))
    except (OSError, ElementTree.ParseError) as error:
        print(f"skips: cannot read the test reports: {error}", file=sys.stderr)
        return 2

    unexpected = 0
    for name, reason in found:
        if name in expected:
            print(f"skipped (expected): {name}: {reason or expected[name]}")
        else:
            unexpected += 1
            print(f"skipped (NOT EXPECTED): {name}: {reason or 'no reason given'}")
    print(f"skips: {len(found)} skipped, {unexpected} not expected")
    if unexpected:
        print(f"A skipped test fails the run unless {expected_file} names it with its reason.", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
