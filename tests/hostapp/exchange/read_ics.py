#!/usr/bin/env python3
"""Reads an iCalendar file by hand (RFC 5545: unfolding, parameters, text
escapes), independently of the library that wrote it, and prints what it
found as JSON: the calendar's properties, the VTIMEZONE ids and every VEVENT
with its properties and alarms. Exits 1 when the structure is not sound."""
import json
import sys


def unfold(data):
    if data.startswith(b"\xef\xbb\xbf"):
        raise SystemExit("byte-order mark in an iCalendar file")
    lines = []
    for raw in data.split(b"\r\n"):
        if raw.startswith(b" ") or raw.startswith(b"\t"):
            if not lines:
                raise SystemExit("folded first line")
            lines[-1] += raw[1:]
        elif raw:
            lines.append(raw)
    if b"\n" in b"".join(lines):
        raise SystemExit("bare line feed")
    return [line.decode("utf-8") for line in lines]


def unescape(value):
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            n = value[i + 1]
            out.append("\n" if n in "nN" else n)
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_property(line):
    # name;param=value;...:value, where a quoted parameter value may hold ':'
    i, quoted = 0, False
    while i < len(line):
        if line[i] == '"':
            quoted = not quoted
        elif line[i] == ":" and not quoted:
            break
        i += 1
    head, value = line[:i], line[i + 1:]
    parts = head.split(";")
    params = dict(p.split("=", 1) for p in parts[1:])
    return parts[0].upper(), params, value


def main():
    lines = unfold(open(sys.argv[1], "rb").read())
    stack, calendar, zones, events = [], {}, [], []
    current = None
    for line in lines:
        name, params, value = split_property(line)
        if name == "BEGIN":
            stack.append(value)
            if value == "VEVENT":
                current = {"alarms": []}
            elif value == "VALARM":
                current["alarms"].append({})
            continue
        if name == "END":
            if not stack or stack.pop() != value:
                raise SystemExit("END:%s without its BEGIN" % value)
            if value == "VEVENT":
                events.append(current)
                current = None
            continue
        where = stack[-1] if stack else None
        if where == "VCALENDAR":
            calendar[name] = value
        elif where == "VTIMEZONE" and name == "TZID":
            zones.append(value)
        elif where == "VEVENT":
            current[name] = {"value": unescape(value), "params": params}
        elif where == "VALARM":
            current["alarms"][-1][name] = value
    if stack:
        raise SystemExit("not closed: " + ",".join(stack))
    json.dump({"calendar": calendar, "zones": zones, "events": events}, sys.stdout, ensure_ascii=False)


main()
