#!/usr/bin/python3
"""The Windows installer under Wine, in fresh prefixes of its own.

  install-test.py --work DIR --installer SETUP.exe --version X.Y.Z --bundle DIR --presets DIR
                  [--app EXE] --source ROOT --stage DIR --nsi FILE --makensis PROG --stage-script FILE
                  --wine tools/wine.sh

1. As the prefix's usual user, with another vendor's plug-in and presets (and another Kalyt
   product's) in the shared folders: a silent install puts exactly our files in place, each the
   build's bytes, with the uninstall key and its values and no other registry key of ours; a silent
   uninstall leaves the machine as it was, but for a preset the user saved among ours.
2. Over an older version (the same script as 0.3.0, shipping files this one no longer has): one
   uninstall entry, this version's files and nothing of the old one's; then uninstalled again.
3. For a user named "Jürgen Ørsted", into a folder of another name (/D=): the same lists, and an
   uninstall that leaves the machine exactly as it was (the shared folders it made included).
Every list of what was installed is printed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path, PureWindowsPath

UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillstone"
VST3_FOLDER = r"C:\Program Files\Common Files\VST3"
PRESETS_FOLDER = r"C:\ProgramData\VST3 Presets\Kalyt\Quillstone"
DEFAULT_FOLDER = r"C:\Program Files\Kalyt\Quillstone"
SHORTCUT = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Quillstone.lnk"
IMAGE_REFERENCE = re.compile(r"!\[[^\]]*\]\(([^)\s#]+)\)")

# Another vendor's plug-in and presets, and another product of ours, which nothing may touch.
FOREIGN = {
    VST3_FOLDER + r"\Other Vendor Delay.vst3\Contents\x86_64-win\Other Vendor Delay.vst3": b"MZ not ours",
    r"C:\ProgramData\VST3 Presets\Other Vendor\Delay\Long tail.vstpreset": b"VST3 not ours",
    r"C:\ProgramData\VST3 Presets\Kalyt\Another Product\Bright.vstpreset": b"VST3 another product of ours",
}
USER_PRESET = PRESETS_FOLDER + r"\My own vocal.vstpreset"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print(f"FAIL: {message}")
    return condition


class Prefix:
    """A Wine prefix of its own, for one Windows user."""

    def __init__(self, folder, wine_script, user=None):
        self.folder = Path(folder)
        self.env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8", WINEDEBUG="-all", DISPLAY="")
        if user:
            # Wine names the Windows user, and the profile folder, after the Unix user name in USER.
            self.env.update(USER=user, USERNAME=user, LOGNAME=user)
        self.user = self.env.get("USER") or "root"
        self.wine_script = wine_script
        self.temp_folder = None
        wine_folder = Path("/usr/lib/wine")
        self.wineserver = next((str(p) for p in (wine_folder / "wineserver64", wine_folder / "wineserver") if p.exists()),
                               shutil.which("wineserver") or "wineserver")
        self.run("cmd", "/c", "exit")

    def unix(self, windows_path):
        parts = PureWindowsPath(windows_path).parts
        assert parts[0].upper() == "C:\\", windows_path
        return self.folder / "drive_c" / Path(*parts[1:])

    def run(self, program, *args):
        """Runs a program and waits for everything it started, until the prefix's server has
        written the registry and stopped (the uninstaller hands itself over to a copy and returns)."""
        result = subprocess.run(["bash", self.wine_script, "--prefix", str(self.folder), program, *args],
                                env=self.env, capture_output=True, text=True, errors="replace", timeout=180)
        subprocess.run([self.wineserver, "-w"], env=dict(self.env, WINEPREFIX=str(self.folder)), timeout=180)
        return result.returncode

    def run_command_line(self, command_line):
        """Runs a command line as Windows passes it, unquoted (NSIS takes everything after /D= as the
        folder, spaces included, and no quotes): cmd /c hands on what is between its quotes."""
        return self.run("cmd", "/c", command_line)

    def temp(self):
        """The user's temporary folder, as the prefix's Windows names it (Wine 8: C:\\users\\NAME\\Temp,
        Wine 10: C:\\users\\NAME\\AppData\\Local\\Temp): the TEMP of the user's environment in user.reg."""
        if self.temp_folder is None:
            for line in (self.folder / "user.reg").read_text(encoding="utf-8", errors="replace").splitlines():
                if line.startswith('"TEMP"='):
                    value = unescape(line[len('"TEMP"='):].strip().strip('"'))
                    self.temp_folder = value.replace("%USERPROFILE%", f"C:\\users\\{self.user}")
                    break
            else:
                # Not (yet) in the registry file: the folder that the prefix's Windows made for it.
                candidates = [f"C:\\users\\{self.user}\\AppData\\Local\\Temp", f"C:\\users\\{self.user}\\Temp"]
                self.temp_folder = next((c for c in candidates if self.unix(c).is_dir()), candidates[-1])
        return self.temp_folder

    def snapshot(self):
        """Every file (with its bytes' size) and folder under C:, as Windows paths, but for the
        user's temporary folder (see unscheduled_temporary_files)."""
        files, folders = {}, set()
        root = self.folder / "drive_c"
        temp = self.temp().lower() + "\\"
        for path in root.rglob("*"):
            name = "C:\\" + "\\".join(path.relative_to(root).parts)
            if name.lower().startswith(temp):
                continue
            if path.is_symlink():
                files[name] = "link"
            elif path.is_dir():
                folders.add(name)
            else:
                files[name] = path.stat().st_size
        return files, folders

    def unscheduled_temporary_files(self):
        """The files in the user's temporary folder that Windows is not to delete at its next start.
        The uninstaller runs from a copy of itself there, which cannot delete itself and so leaves
        itself to the restart (PendingFileRenameOperations)."""
        pending = ""
        for line in (self.folder / "system.reg").read_text(encoding="utf-8", errors="replace").splitlines():
            if line.startswith('"PendingFileRenameOperations"='):
                pending += unescape(line).lower()
        temp = self.unix(self.temp())
        return sorted(str(p) for p in temp.rglob("*") if p.is_file() and
                      ("\\??\\" + self.temp() + "\\" + "\\".join(p.relative_to(temp).parts)).lower() not in pending)

    def registry(self):
        """The keys of system.reg (HKLM) and user.reg (HKCU) whose names mention us, with their values."""
        keys = {}
        for hive, file in (("HKLM", "system.reg"), ("HKCU", "user.reg")):
            key = None
            for line in (self.folder / file).read_text(encoding="utf-8", errors="replace").splitlines():
                if line.startswith("["):
                    name = unescape(line[1:line.index("]")])
                    key = f"{hive}\\{name}" if re.search("quillstone|kalyt", name, re.I) else None
                    if key:
                        keys[key] = {}
                elif key and line.startswith('"'):
                    match = re.match(r'"((?:[^"\\]|\\.)*)"=(.*)$', line)
                    value = match.group(2)
                    if value.startswith('"'):
                        value = unescape(value[1:-1])
                    elif value.startswith("dword:"):
                        value = int(value[6:], 16)
                    keys[key][unescape(match.group(1))] = value
        return keys


def unescape(text):
    def one(match):
        escaped = match.group(1)
        if escaped[0] == "x":
            return chr(int(escaped[1:], 16))
        return {"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(escaped, escaped)
    return re.sub(r"\\(x[0-9a-fA-F]{1,4}|.)", one, text)


def parents(windows_path):
    path = PureWindowsPath(windows_path)
    return {str(p) for p in path.parents if str(p) != "C:\\"}


def outermost_missing(windows_path, folders_before):
    """The outermost folder of the path that the installer has to make ("" when it is there)."""
    made = ""
    path = PureWindowsPath(windows_path)
    for folder in [path, *path.parents]:
        if str(folder) in folders_before or str(folder) == "C:\\":
            break
        made = str(folder)
    return made


def shown_pictures(markdown):
    return [reference for reference in IMAGE_REFERENCE.findall(markdown.read_text(encoding="utf-8"))
            if "://" not in reference]


def expected_files(args, folder):
    """What an install into folder puts on the machine: each path with the file it must equal
    (None for what the installer makes itself)."""
    expected = {}
    bundle = Path(args.bundle).resolve()
    for file in bundle.rglob("*"):
        if file.is_file():
            expected[VST3_FOLDER + "\\Quillstone.vst3\\" + "\\".join(file.relative_to(bundle).parts)] = file
    for preset in Path(args.presets).glob("*.vstpreset"):
        expected[PRESETS_FOLDER + "\\" + preset.name] = preset
    source = Path(args.source)
    expected[folder + r"\README.md"] = source / "README.md"
    expected[folder + r"\LICENSE.txt"] = source / "LICENSE"
    expected[folder + r"\docs\guide.md"] = source / "docs" / "guide.md"
    for document, where in ((Path("README.md"), folder), (Path("docs/guide.md"), folder + r"\docs")):
        for picture in shown_pictures(source / document):
            picture_path = PureWindowsPath(where, *Path(picture).parts)
            relative = os.path.normpath(str(Path(document.parent, picture)))
            expected[str(picture_path)] = source / relative
    expected[folder + r"\Uninstall.exe"] = None
    if args.app:
        expected[folder + r"\Quillstone.exe"] = Path(args.app)
        expected[SHORTCUT] = None
    return expected


def expected_key(args, folder, files, folders_before):
    shipped = sum(file.stat().st_size for file in files.values() if file is not None)
    return {
        "DisplayName": "Quillstone",
        "DisplayVersion": args.version,
        "Publisher": "Kalyt",
        "InstallLocation": folder,
        "UninstallString": f'"{folder}\\Uninstall.exe"',
        "QuietUninstallString": f'"{folder}\\Uninstall.exe" /S',
        "DisplayIcon": folder + ("\\Quillstone.exe" if args.app else "\\Uninstall.exe"),
        "EstimatedSize": (shipped + 1023) // 1024,
        "NoModify": 1,
        "NoRepair": 1,
        "MadeProgramFolder": outermost_missing(folder, folders_before),
        "MadeBundleFolder": outermost_missing(VST3_FOLDER + "\\Quillstone.vst3", folders_before),
        "MadePresetsFolder": outermost_missing(PRESETS_FOLDER, folders_before),
    }


def check_installed(prefix, args, folder, before, title):
    """The install's files, folders and registry against what it should have put in place."""
    files_before, folders_before = before
    files_now, folders_now = prefix.snapshot()
    expected = expected_files(args, folder)
    new_files = sorted(set(files_now) - set(files_before))
    new_folders = sorted(folders_now - folders_before)
    keys = prefix.registry()

    print(f"---- {title}: the files it installed")
    for name in new_files:
        print(f"  {name}  ({files_now[name]} bytes)")
    print(f"---- {title}: the folders it made")
    for name in new_folders:
        print(f"  {name}")
    print(f"---- {title}: the registry keys of ours")
    for key, values in sorted(keys.items()):
        print(f"  {key}")
        for value, data in sorted(values.items()):
            print(f"      {value} = {data!r}")

    check(set(new_files) == set(expected),
          f"{title}: installed files differ from the expected list: missing {sorted(set(expected) - set(new_files))}, "
          f"not expected {sorted(set(new_files) - set(expected))}")
    made_for_files = set().union(*(parents(name) for name in expected)) - folders_before
    check(set(new_folders) == made_for_files,
          f"{title}: folders made differ: missing {sorted(made_for_files - set(new_folders))}, "
          f"not expected {sorted(set(new_folders) - made_for_files)}")
    for name, source in sorted(expected.items()):
        if source is not None and prefix.unix(name).is_file():
            check(prefix.unix(name).read_bytes() == source.read_bytes(), f"{title}: {name} is not the bytes of {source}")
    check(len([n for n in expected if n.startswith(PRESETS_FOLDER)]) > 0, f"{title}: the build has no presets")
    if args.app and prefix.unix(SHORTCUT).is_file():
        target = folder + r"\Quillstone.exe"
        link = prefix.unix(SHORTCUT).read_bytes()
        check(target.encode("utf-16-le") in link or target.encode("utf-8") in link,
              f"{title}: the Start-menu entry does not lead to {target}")
    for name, content in FOREIGN.items():
        if name in files_before:
            check(prefix.unix(name).read_bytes() == content, f"{title}: {name} was changed")
    want = {f"HKLM\\{UNINSTALL_KEY}": expected_key(args, folder, expected, folders_before)}
    check(keys == want, f"{title}: the registry keys of ours are {keys}, not {want}")


def check_uninstalled(prefix, before, allowed, title):
    """Nothing of ours left: the machine as before the install, but for the files in allowed."""
    files_before, folders_before = before
    files_now, folders_now = prefix.snapshot()
    allowed_folders = set().union(*(parents(name) for name in allowed)) if allowed else set()
    left = sorted(set(files_now) - set(files_before) - set(allowed))
    left_folders = sorted(folders_now - folders_before - allowed_folders)
    gone = sorted((set(files_before) - set(files_now)) | (folders_before - folders_now))
    print(f"---- {title}: left after the uninstall: {left + left_folders or 'nothing'}; taken that was there before: {gone or 'nothing'}")
    check(not left and not left_folders, f"{title}: the uninstall left {left + left_folders}")
    check(not gone, f"{title}: the uninstall took {gone}, which it had not installed")
    for name in allowed:
        check(name in files_now, f"{title}: the uninstall took {name}, which the user saved")
    keys = prefix.registry()
    check(not keys, f"{title}: registry keys of ours left: {sorted(keys)}")
    unscheduled = prefix.unscheduled_temporary_files()
    check(not unscheduled, f"{title}: the uninstall left in the temporary folder {unscheduled}, not to be deleted at the restart")


def install(prefix, installer, title, folder=None):
    if folder is None:
        status = prefix.run(str(installer), "/S")
    else:
        windows_installer = "Z:" + str(Path(installer).resolve()).replace("/", "\\")
        check(" " not in windows_installer, f"{title}: {windows_installer} has a space, which cmd /c would split")
        status = prefix.run_command_line(f"{windows_installer} /S /D={folder}")
    check(status == 0, f"{title}: the installer ended with {status}")


def uninstall(prefix, folder, title):
    # As Windows runs the QuietUninstallString: the uninstaller hands over to a copy of itself.
    status = prefix.run(folder + r"\Uninstall.exe", "/S")
    check(status == 0, f"{title}: the uninstaller ended with {status}")


def older_installer(args, work):
    """This script built as 0.3.0, shipping three files this version no longer has."""
    stage = work / "stage-0.3.0"
    shutil.copytree(args.stage, stage)
    retired = {
        stage / "bundle" / "Quillstone.vst3" / "Contents" / "Resources" / "retired.json": b"{}\n",
        stage / "presets" / "Retired - old favourite.vstpreset": b"VST3 retired\n",
        stage / "program" / "docs" / "retired-notes.txt": b"0.3.0\r\n",
    }
    for path, content in retired.items():
        path.write_bytes(content)
    subprocess.run([sys.executable, args.stage_script, "lists", str(stage)], check=True)
    out = work / "Quillstone-0.3.0-win64-setup.exe"
    defines = ["-DHAS_APP"] if args.app else []
    # zlib instead of LZMA only to make it quickly.
    subprocess.run([args.makensis, "-V1", "-XSetCompressor /FINAL zlib", "-DVERSION=0.3.0", f"-DSTAGE={stage}",
                    f"-DOUTFILE={out}", *defines, args.nsi], check=True)
    return out, [VST3_FOLDER + r"\Quillstone.vst3\Contents\Resources\retired.json",
                 PRESETS_FOLDER + r"\Retired - old favourite.vstpreset", DEFAULT_FOLDER + r"\docs\retired-notes.txt"]


def main():
    parser = argparse.ArgumentParser()
    for name in ("work", "installer", "version", "bundle", "presets", "source", "stage", "nsi", "makensis",
                 "stage-script", "wine"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--app")
    args = parser.parse_args()
    work = Path(args.work)
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    old_installer, retired = older_installer(args, work)

    # 1. The usual user, with others' files in the shared folders.
    prefix = Prefix(work / "prefix", args.wine)
    for name, content in FOREIGN.items():
        prefix.unix(name).parent.mkdir(parents=True, exist_ok=True)
        prefix.unix(name).write_bytes(content)
    before = prefix.snapshot()
    install(prefix, args.installer, "install")
    check_installed(prefix, args, DEFAULT_FOLDER, before, "install")
    prefix.unix(USER_PRESET).write_bytes(b"VST3 the user's own")
    uninstall(prefix, DEFAULT_FOLDER, "install")
    check_uninstalled(prefix, before, [USER_PRESET], "install")

    # 2. Over an older version.
    install(prefix, old_installer, "0.3.0")
    old_files = set(prefix.snapshot()[0])
    check(all(name in old_files for name in retired), "0.3.0: the older installer did not install its own files")
    check(prefix.registry().get(f"HKLM\\{UNINSTALL_KEY}", {}).get("DisplayVersion") == "0.3.0",
          "0.3.0: the older installer did not register itself")
    install(prefix, args.installer, "upgrade")
    check_installed(prefix, args, DEFAULT_FOLDER, (dict(before[0], **{USER_PRESET: 0}), before[1] | parents(USER_PRESET)),
                    f"upgrade from 0.3.0 to {args.version}")
    uninstall(prefix, DEFAULT_FOLDER, "upgrade")
    check_uninstalled(prefix, before, [USER_PRESET], "upgrade")

    # 3. A user whose name is not ASCII, into a folder of another name.
    user = "Jürgen Ørsted"
    folder = r"C:\Audio\Plug-ins für Jürgen\Quillstone"
    prefix = Prefix(work / "prefix-user", args.wine, user)
    check(prefix.unix("C:\\users\\" + user).is_dir(), f"the prefix's user is not {user}")
    before = prefix.snapshot()
    install(prefix, args.installer, f"{user}, /D=", folder)
    check_installed(prefix, args, folder, before, f"{user}, /D={folder}")
    uninstall(prefix, folder, f"{user}, /D=")
    check_uninstalled(prefix, before, [], f"{user}, /D={folder}")

    if failures:
        print(f"install-test: {len(failures)} failure(s)")
        return 1
    shutil.rmtree(work)
    print("install-test: every install and uninstall left what it should")
    return 0


if __name__ == "__main__":
    sys.exit(main())
