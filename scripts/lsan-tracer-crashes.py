#!/usr/bin/env python3
"""Reads a CTest run's logs (LastTest.log, LastTestsFailed.log) and prints a regular expression
that names the failed tests whose only fault is LeakSanitizer's own tracer crashing after every
test of the program passed. Exits 1, printing the others, when any test failed for another
reason."""
import re
import sys

TRACER_CRASH = ("Tracer caught signal", "LeakSanitizer has encountered a fatal error")
OTHER_FAULTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer: detected memory leaks",
                "runtime error:", "[  FAILED  ]")


def outputs(log_text):
    """Test name -> its output, from CTest's LastTest.log."""
    result = {}
    for section in re.split(r"^-{20,}\n\s*(?=\d+/\d+ Testing: )", log_text, flags=re.M):
        name = re.search(r"^\d+/\d+ Test: (.+)$", section, flags=re.M)
        if name:
            result[name.group(1).strip()] = section
    return result


def main():
    log_text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
    failed = [line.split(":", 1)[1].strip()
              for line in open(sys.argv[2], encoding="utf-8") if ":" in line]
    shown = outputs(log_text)
    crashed, others = [], []
    for name in failed:
        text = shown.get(name, "")
        only_tracer = (all(mark in text for mark in TRACER_CRASH) and "[  PASSED  ]" in text
                       and not any(fault in text for fault in OTHER_FAULTS))
        (crashed if only_tracer else others).append(name)
    if others:
        print("\n".join(others))
        return 1
    if crashed:
        print("^(" + "|".join(re.escape(name) for name in crashed) + ")$")
    return 0


if __name__ == "__main__":
    sys.exit(main())
