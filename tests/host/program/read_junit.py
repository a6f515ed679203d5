#!/usr/bin/env python3
"""Reads a JUnit file with a real XML parser and prints what a CI system would take from it:
   cases N failures N
   one line per test case: NAME CLASSNAME passed|failed [the failure's message]
   coverage: the plug-ins of the coverage property, if there is one."""
import json
import sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
cases = root.findall("./testsuite/testcase")
failed = [c for c in cases if c.find("failure") is not None]
print(f"cases {len(cases)} failures {len(failed)}")
for case in cases:
    failure = case.find("failure")
    float(case.get("time"))
    state = "passed" if failure is None else "failed " + failure.get("message")
    print(case.get("name"), case.get("classname"), state)
for prop in root.findall("./testsuite/properties/property"):
    if prop.get("name") == "atshost.coverage":
        print("coverage:", " ".join(p["plugin"] for p in json.loads(prop.get("value"))["plugins"]))
