#!/usr/bin/env python3
"""Reads the JUnit file a CTest run wrote (--output-junit) and prints one line
per test, STATUS<TAB>NAME<TAB>NOTE, for ./dev to count and summarise:
  passed         the test ran and passed
  check-skipped  a check inside a passed test was skipped (a line "SKIP: why"
                 in its output); NOTE is the reason, one line per check
  skipped        the test skipped itself; NOTE is its reason (a "SKIP: why"
                 line, or the line under GoogleTest's "Skipped")
  failed         the test ran and failed, or could not be started
  silent         the test failed without a single line of output, and well
                 before its time limit: its program never ran (under Wine:
                 Wine did not start it); NOTE names the program
    scripts/test-results.py JUNIT.xml [TESTS.json LIMIT]
TESTS.json, what `ctest --show-only=json-v1` prints of the same tests, gives
each test's program and time limit (LIMIT seconds where it sets none), so that
a test that printed nothing until it was stopped counts as failed, not silent.
"""
import json
import os
import sys
import xml.etree.ElementTree as ElementTree


def one_line(text):
    return " ".join(text.split())


def skip_reason(output):
    lines = output.splitlines()
    for number, line in enumerate(lines):
        if line.startswith("SKIP: "):
            return one_line(line[len("SKIP: "):])
        if line.rstrip().endswith(": Skipped") and number + 1 < len(lines):
            reason = one_line(lines[number + 1])
            if reason and not reason.startswith("[  SKIPPED ]"):
                return reason
    return "no reason given"


def known_tests(path, limit):
    """Each test's name: (its program, its time limit in seconds)."""
    known = {}
    if path is None:
        return known
    with open(path, encoding="utf-8") as tests:
        for test in json.load(tests).get("tests", []):
            command = test.get("command") or ["?"]
            programs = [part for part in command if part.lower().endswith((".exe", ".sh"))]
            timeout = limit
            for prop in test.get("properties", []):
                if prop.get("name") == "TIMEOUT":
                    timeout = float(prop["value"])
            known[test["name"]] = (os.path.basename(programs[0] if programs else command[0]),
                                   timeout)
    return known


def results(case, known):
    # As CTest knows it, double spaces and all: ./dev runs tests again by it.
    name = case.get("name", "").replace("\t", " ").replace("\n", " ")
    output = (case.findtext("system-out") or "").replace("\r", "")
    status = case.get("status")
    skipped = case.find("skipped")
    if status == "run":
        yield "passed", name, ""
        for line in output.splitlines():
            if line.startswith("SKIP: "):
                yield "check-skipped", name, one_line(line[len("SKIP: "):])
    elif status == "disabled":
        yield "skipped", name, "disabled"
    elif status == "notrun" and skipped is not None and \
            skipped.get("message", "").startswith("SKIP_"):
        yield "skipped", name, skip_reason(output)
    elif not output.strip():
        program, timeout = known.get(name, ("its program", None))
        seconds = float(case.get("time", "0"))
        if timeout is not None and seconds >= timeout - 1:
            yield "failed", name, f"stopped at its time limit of {timeout:g} s, without a line of output"
        else:
            yield "silent", name, f"{program} printed nothing, nor did Wine, in {seconds:.1f} s"
    else:
        # A test that was not run for another reason (its program missing)
        # is a failure too.
        message = "" if skipped is None else one_line(skipped.get("message", ""))
        yield "failed", name, message


def main():
    known = known_tests(sys.argv[2], float(sys.argv[3])) if len(sys.argv) > 3 else {}
    for case in ElementTree.parse(sys.argv[1]).getroot().iter("testcase"):
        for line in results(case, known):
            print("\t".join(line))


if __name__ == "__main__":
    main()
