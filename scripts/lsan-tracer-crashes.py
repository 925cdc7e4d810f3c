#!/usr/bin/env python3
"""Reads a CTest run's logs (LastTest.log, LastTestsFailed.log) and prints a regular expression
that names the failed tests whose only fault is LeakSanitizer's own tracer crashing after every
test of the program passed. Exits 1 when any test failed for another reason, naming those and
the reason on standard error."""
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


def other_reason(text):
    """Why a failed test's output is not only the tracer's crash; None when it is."""
    if text is None:
        return "its output is not in the log"
    faults = [fault for fault in OTHER_FAULTS if fault in text]
    if faults:
        return "its output holds " + ", ".join(repr(fault) for fault in faults)
    if not all(mark in text for mark in TRACER_CRASH):
        return "no crash of the tracer in its output"
    if "[  PASSED  ]" not in text:
        return "its tests did not all pass"
    return None


def main():
    log_text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
    failed = [line.split(":", 1)[1].strip()
              for line in open(sys.argv[2], encoding="utf-8") if ":" in line]
    shown = outputs(log_text)
    crashed, others = [], []
    for name in failed:
        reason = other_reason(shown.get(name))
        if reason:
            others.append(f"{name}: {reason}")
        else:
            crashed.append(name)
    if others:
        print("Failed for another reason than LeakSanitizer's tracer:", file=sys.stderr)
        print("\n".join(others), file=sys.stderr)
        return 1
    if crashed:
        print("^(" + "|".join(re.escape(name) for name in crashed) + ")$")
    return 0


if __name__ == "__main__":
    sys.exit(main())
