#!/usr/bin/env python3
"""check-imports.py <objdump> <exports-folder> <program-folder> [<delay-load-folder>]

Fails when a program or library of the program folder would not load on
Windows XP: it imports, by name, a function that a system DLL of XP does not
export, or its header asks for a newer system (subsystem or OS version above
5.1).
<exports-folder> holds one <dll>.txt per system DLL: the names it exports,
one a line. DLLs without a list (our own, for example) are not checked, nor
are imports by ordinal. <delay-load-folder> holds the <dll>.def lists of the
functions the modules import at their first call (objdump does not show
them); each is checked the same way."""
import os
import subprocess
import sys


XP = (5, 1)


def newer_than_xp(text):
    """The header's version fields that ask for more than XP."""
    fields = dict(line.split()[:2] for line in text.splitlines() if line.startswith(("MajorSub", "MinorSub",
                                                                                     "MajorOSys", "MinorOSys")))
    wants = {"subsystem": ("MajorSubsystemVersion", "MinorSubsystemVersion"),
             "OS": ("MajorOSystemVersion", "MinorOSystemVersion")}
    return [f"{what} version {fields[major]}.{fields[minor]}" for what, (major, minor) in wants.items()
            if (int(fields[major]), int(fields[minor])) > XP]


def imports(text):
    """{dll (lower case): [names imported by name]} from objdump -p's text."""
    result, dll = {}, None
    for line in text.splitlines():
        parts = line.split()
        if line.strip().startswith("DLL Name:"):
            dll = line.split(":", 1)[1].strip().lower()
            result.setdefault(dll, [])
        elif not parts:
            dll = None   # a blank line ends a DLL's list
        elif dll and len(parts) == 3 and parts[1].isdigit() and not parts[2].startswith("<"):
            result[dll].append(parts[2])   # "<address> <hint> <name>"; by ordinal: no name
    return result


def delay_loaded(folder):
    """{dll: [names]} from the .def lists of the delay-loaded libraries."""
    result = {}
    for name in sorted(os.listdir(folder)) if folder else []:
        if name.endswith(".def"):
            with open(os.path.join(folder, name), encoding="ascii") as f:
                lines = [line.split(";")[0].strip() for line in f]
            exports = lines[lines.index("EXPORTS") + 1:] if "EXPORTS" in lines else []
            result[name[:-4].lower() + ".dll"] = [line.split("@")[0] for line in exports if line]
    return result


def main():
    objdump, exports_dir, program_dir = sys.argv[1:4]
    delay_dir = sys.argv[4] if len(sys.argv) > 4 else None
    known = {}
    for name in os.listdir(exports_dir):
        if name.endswith(".txt"):
            with open(os.path.join(exports_dir, name), encoding="ascii") as f:
                known[name[:-4] + ".dll"] = {line.strip() for line in f if line.strip()}
    modules = sorted(os.path.join(root, name) for root, _, names in os.walk(program_dir)
                     for name in names if name.lower().endswith((".exe", ".dll")))
    missing = []
    for path in modules:
        text = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
        missing += [f"{os.path.relpath(path, program_dir)}: {v}" for v in newer_than_xp(text)]
        for dll, names in imports(text).items():
            if dll in known:
                missing += [f"{os.path.relpath(path, program_dir)}: {dll} {n}" for n in names
                            if n not in known[dll]]
    for dll, names in delay_loaded(delay_dir).items():
        if dll in known:
            missing += [f"delay-loaded: {dll} {n}" for n in names if n not in known[dll]]
        else:
            missing.append(f"delay-loaded: {dll} has no list of XP's exports")
    if missing:
        print("Not loadable on Windows XP (look newer functions up at run time):", file=sys.stderr)
        print("\n".join("  " + m for m in missing), file=sys.stderr)
        return 1
    print(f"check-imports: {len(modules)} modules import only what Windows XP has")
    return 0


if __name__ == "__main__":
    sys.exit(main())
